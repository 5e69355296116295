// Moved to the interpreter, where the server reads it too.
#pragma once

#include "interpreter/commands/chartable_arrays.h"
