// Host-call family 1 in the window application: the front end's table
// entries, which serve the family through the window side's services.
#pragma once

#include <cstdint>

namespace zelk {

int HostCallSystemRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                       uint32_t nameLength, uint8_t* destination, int64_t room);
int HostCallSystemWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                        uint32_t nameLength, const uint8_t* value, uint64_t bytes);

}  // namespace zelk
