#pragma once

namespace torva {

// Whether the processor, and the system with it, runs AVX2 and the bit
// instructions every processor with AVX2 has (POPCNT, BMI1, BMI2, LZCNT): false
// where the program is not built for x86.
bool processorHasAvx2();

}  // namespace torva
