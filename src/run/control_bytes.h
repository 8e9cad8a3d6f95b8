#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torva {

// Bytes below ESC are the ones that reading may treat specially and that
// writing escapes with a NUL.
inline constexpr unsigned char kFirstPlainByte = 0x1b;

// One bit for every byte below ESC among the 64 bytes at `bytes`, bit i for
// bytes[i].
inline std::uint64_t controlBitsOf(const char* bytes) {
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(kFirstPlainByte - 1);
  std::uint64_t bits = 0;
  for (int block = 0; block < 4; ++block) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    // A byte is a control byte when the unsigned minimum leaves it unchanged.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highestControl), chunk);
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(control)))
            << (16 * block);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    if (static_cast<unsigned char>(bytes[i]) < kFirstPlainByte) bits |= std::uint64_t{1} << i;
  }
  return bits;
#endif
}

}  // namespace torva
