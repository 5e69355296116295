// Moved to the interpreter, where the server reads it too.
#pragma once

#include "interpreter/commands/external_declaration_text.h"
