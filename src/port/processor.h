#pragma once

namespace torva {

// Whether the processor, and the system with it, runs AVX2 and POPCNT
// instructions: false where the program is not built for x86.
bool processorHasAvx2();

}  // namespace torva
