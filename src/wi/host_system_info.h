// Host-call family 1: questions about the program's surroundings (typed-ahead
// keys, the mouse, the system, the clock, the documents the desktop handed
// over, error texts, a folder's files) and changes to the environment's
// state (the cursor, the APL keyboard, the safety setting, the print
// dialogs, the preference file, the catalog folder and two flags).  The
// item dialog hangs off read 35 (wi/item_dialog.h).
//
// What the interpreter's channel answers itself, since it needs the
// workspace: read and write 31 (the native files' last error), write 34 (a
// file's type, through the native files' host) and write 35 (the item
// dialog's frame and definition).
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The family's entries, as the front end's table calls them.
int HostCallSystemRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                       uint32_t nameLength, uint8_t* destination, int64_t room);
int HostCallSystemWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                        uint32_t nameLength, const uint8_t* value, uint64_t bytes);

// The services the entries forward to.
int SystemInfoService(int32_t subFunction, int32_t a2, int32_t a3, uint8_t* destination,
                      int64_t room);
int SystemStateService(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* value,
                       uint64_t bytes);

// Read 24's answer without the cursor: 2, then the system version (major,
// minor and patch of the kernel's release as the digits of a hexadecimal
// number, 0x0610 for 6.1.0), then the processor, keyboard and machine
// questions, which have no answer on this host (0 each).
void SystemVersionWords(int32_t words[5]);

// The catalog folder as write 33 stores it: the path, a colon when it does
// not end in one, then "A".  False when the whole is longer than 255.
bool CatalogFolderPath(const uint8_t* path, uint64_t length, std::string& stored);

}  // namespace zelk
