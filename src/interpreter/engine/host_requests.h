// What the system functions answer for host services that the task's front
// end does not offer.
#pragma once

#include <cstdint>

namespace zelk {

namespace hostreq {
constexpr uint16_t kNotServed = 24;  // NONCE ERROR
}  // namespace hostreq

}  // namespace zelk
