#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace torva {

// The line ends of a whole-line text, CR and LF, among the 64 bytes at
// `bytes`: bit i for bytes[i]. Each way gives the same bits; lineEndBitsOf()
// is the fastest one the target has (SSE2 on x86, NEON on 64-bit ARM, eight
// bytes to a 64-bit word elsewhere), or the one the build asks for.

// A byte at a time: the plain statement of what the others compute.
inline std::uint64_t lineEndBitsBytewise(const char* bytes) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') bits |= std::uint64_t{1} << i;
  }
  return bits;
}

// Eight bytes at a time in a 64-bit word. A byte of `w ^ c` is zero exactly
// where `w` holds c; its low seven bits plus 0x7f leave the top bit clear
// only when they are zero, so no byte carries into the next, and a
// multiplication gathers the eight top bits into eight bits.
inline std::uint64_t lineEndBitsWordwise(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7fu;
  constexpr std::uint64_t kGather = 0x0102040810204080u;
  const auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow) + kLow) | x) & kHigh; };
  std::uint64_t bits = 0;
  for (int word = 0; word < 8; ++word) {
    unsigned char lanes[8];
    std::memcpy(lanes, bytes + 8 * word, 8);
    std::uint64_t w = 0;
    for (int i = 8; i-- > 0;) w = w << 8 | lanes[i];
    const std::uint64_t ends = zeroBytes(w ^ ('\r' * kOnes)) | zeroBytes(w ^ ('\n' * kOnes));
    bits |= ((ends >> 7) * kGather >> 56) << (8 * word);
  }
  return bits;
}

#if defined(__SSE2__)
inline std::uint64_t lineEndBitsSse2(const char* bytes) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (int block = 0; block < 4; ++block) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf));
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(ends))} << (16 * block);
  }
  return bits;
}
#endif

#if defined(__aarch64__)
// Each lane keeps its own bit; three pairwise additions fold the 64 lanes
// into eight bytes.
inline std::uint64_t lineEndBitsNeon(const char* bytes) {
  static constexpr std::uint8_t kLaneBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t laneBits = vld1q_u8(kLaneBits);
  const uint8x16_t cr = vdupq_n_u8('\r');
  const uint8x16_t lf = vdupq_n_u8('\n');
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  const auto block = [&](int k) {
    const uint8x16_t chunk = vld1q_u8(p + 16 * k);
    return vandq_u8(vorrq_u8(vceqq_u8(chunk, cr), vceqq_u8(chunk, lf)), laneBits);
  };
  uint8x16_t sum = vpaddq_u8(vpaddq_u8(block(0), block(1)), vpaddq_u8(block(2), block(3)));
  sum = vpaddq_u8(sum, sum);
  return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
}
#endif

inline std::uint64_t lineEndBitsOf(const char* bytes) {
#if defined(TORVA_BYTEWISE_SEARCH)
  return lineEndBitsBytewise(bytes);
#elif defined(TORVA_WORDWISE_SEARCH)
  return lineEndBitsWordwise(bytes);
#elif defined(__SSE2__)
  return lineEndBitsSse2(bytes);
#elif defined(__aarch64__)
  return lineEndBitsNeon(bytes);
#else
  return lineEndBitsWordwise(bytes);
#endif
}

// The bits of the first `count` bytes of a window: all 64 from 64 on.
inline std::uint64_t firstBytesBits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace torva
