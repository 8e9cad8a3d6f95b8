#pragma once

namespace torva {

// The cores this process may run on, at least 1: more threads than that only
// take turns.
unsigned usableCores();

}  // namespace torva
