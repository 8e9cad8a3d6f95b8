#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "record/line_decoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif
#if defined(TORVA_AVX2_SEARCH)
#include <immintrin.h>
#endif

namespace torva {

// The ways of finding the bytes of a kind among the 64 at `bytes`: each
// gives bit i for bytes[i], told by what marks a byte of the kind.
namespace byte_search {

// A byte at a time: the plain statement of what the others compute.
template <class IsOfKind>
inline std::uint64_t bytewise(const char* bytes, IsOfKind isOfKind) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    if (isOfKind(static_cast<unsigned char>(bytes[i]))) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHigh = 0x8080808080808080u;
inline constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7fu;

// Eight bytes at a time in a 64-bit word, for any target: `highBits(w)` sets
// the top bit of each byte of the word that is of the kind, byte i of the
// word being bytes[i], and no other bit.
template <class HighBits>
inline std::uint64_t wordwise(const char* bytes, HighBits highBits) {
  // Gathers the top bit of byte i into bit i; the products never overlap.
  constexpr std::uint64_t kGather = 0x0102040810204080u;
  std::uint64_t bits = 0;
  for (int word = 0; word < 8; ++word) {
    unsigned char lanes[8];
    std::memcpy(lanes, bytes + 8 * word, 8);
    std::uint64_t w = 0;
    for (int i = 8; i-- > 0;) w = w << 8 | lanes[i];
    bits |= ((highBits(w) >> 7) * kGather >> 56) << (8 * word);
  }
  return bits;
}

// The top bit of each byte of `x` that is zero: its low seven bits plus 0x7f
// leave the top bit clear only when they are zero, and no byte carries into
// the next.
inline std::uint64_t zeroBytes(std::uint64_t x) { return ~(((x & kLow) + kLow) | x) & kHigh; }

#if defined(__SSE2__)
// Sixteen bytes at a time: `lanes(chunk)` is all ones in each lane of the kind.
template <class Lanes>
inline std::uint64_t sse2(const char* bytes, Lanes lanes) {
  std::uint64_t bits = 0;
  for (int block = 0; block < 4; ++block) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(lanes(chunk))))
            << (16 * block);
  }
  return bits;
}
#endif

#if defined(__aarch64__)
// Sixteen bytes at a time: `lanes(chunk)` is all ones in each lane of the
// kind. Each lane keeps its own bit; three pairwise additions fold the 64
// lanes into eight bytes.
template <class Lanes>
inline std::uint64_t neon(const char* bytes, Lanes lanes) {
  static constexpr std::uint8_t kLaneBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t laneBits = vld1q_u8(kLaneBits);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  const auto block = [&](int k) { return vandq_u8(lanes(vld1q_u8(p + 16 * k)), laneBits); };
  uint8x16_t sum = vpaddq_u8(vpaddq_u8(block(0), block(1)), vpaddq_u8(block(2), block(3)));
  sum = vpaddq_u8(sum, sum);
  return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
}
#endif

}  // namespace byte_search

// One bit for every byte below ESC among the 64 bytes at `bytes`, bit i for
// bytes[i]. Each way gives the same bits; controlBitsOf() is the fastest one
// the target has.

inline std::uint64_t controlBitsBytewise(const char* bytes) {
  return byte_search::bytewise(bytes, [](unsigned char b) { return b < kFirstPlainByte; });
}

inline std::uint64_t controlBitsWordwise(const char* bytes) {
  using namespace byte_search;
  return wordwise(bytes, [](std::uint64_t w) {
    // Each byte's low seven bits plus (0x80 - ESC) reach the top bit exactly
    // when they are ESC or above; no byte carries into the next.
    const std::uint64_t plainLow = (w & kLow) + (0x80 - kFirstPlainByte) * kOnes;
    return ~(plainLow | w) & kHigh;
  });
}

#if defined(__SSE2__)
// All ones in each lane below ESC: the unsigned minimum with the highest
// control byte leaves such a byte unchanged.
inline __m128i controlLanesSse2(__m128i chunk) {
  return _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(kFirstPlainByte - 1)), chunk);
}

inline std::uint64_t controlBitsSse2(const char* bytes) {
  return byte_search::sse2(bytes, [](__m128i chunk) { return controlLanesSse2(chunk); });
}
#endif

#if defined(__aarch64__)
inline std::uint64_t controlBitsNeon(const char* bytes) {
  const uint8x16_t plain = vdupq_n_u8(kFirstPlainByte);
  return byte_search::neon(bytes, [&](uint8x16_t chunk) { return vcltq_u8(chunk, plain); });
}
#endif

#if defined(TORVA_AVX2_SEARCH)
// Thirty-two bytes at a time; only for a processor that has AVX2: the caller
// asks first.
[[gnu::target("avx2")]] inline __m256i controlLanesAvx2(__m256i chunk) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(chunk, _mm256_set1_epi8(kFirstPlainByte - 1)), chunk);
}

[[gnu::target("avx2")]] inline std::uint64_t controlBitsAvx2(const char* bytes) {
  std::uint64_t bits = 0;
  for (int half = 0; half < 2; ++half) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * half));
    const __m256i control = controlLanesAvx2(chunk);
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(control))} << (32 * half);
  }
  return bits;
}
#endif

inline std::uint64_t controlBitsOf(const char* bytes) {
#if defined(TORVA_BYTEWISE_SEARCH)
  return controlBitsBytewise(bytes);
#elif defined(TORVA_WORDWISE_SEARCH)
  return controlBitsWordwise(bytes);
#elif defined(__SSE2__)
  return controlBitsSse2(bytes);
#elif defined(__aarch64__)
  return controlBitsNeon(bytes);
#else
  return controlBitsWordwise(bytes);
#endif
}

// One bit for every byte among the 64 at `bytes` that is one of `kBytes`,
// bit i for bytes[i]: the tabs of a line, or the marks a record may start
// with. The same ways as above, each giving the same bits.

template <char... kBytes>
inline std::uint64_t matchBitsBytewise(const char* bytes) {
  return byte_search::bytewise(
      bytes, [](unsigned char b) { return ((b == static_cast<unsigned char>(kBytes)) || ...); });
}

template <char... kBytes>
inline std::uint64_t matchBitsWordwise(const char* bytes) {
  using namespace byte_search;
  // A byte of `w ^ c` is zero exactly where `w` holds c.
  return wordwise(bytes, [](std::uint64_t w) {
    return (std::uint64_t{0} | ... | zeroBytes(w ^ static_cast<unsigned char>(kBytes) * kOnes));
  });
}

#if defined(__SSE2__)
template <char... kBytes>
inline std::uint64_t matchBitsSse2(const char* bytes) {
  return byte_search::sse2(bytes, []([[maybe_unused]] __m128i chunk) {
    __m128i match = _mm_setzero_si128();
    ((match = _mm_or_si128(match, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(kBytes)))), ...);
    return match;
  });
}
#endif

#if defined(__aarch64__)
template <char... kBytes>
inline std::uint64_t matchBitsNeon(const char* bytes) {
  return byte_search::neon(bytes, []([[maybe_unused]] uint8x16_t chunk) {
    uint8x16_t match = vdupq_n_u8(0);
    ((match = vorrq_u8(match, vceqq_u8(chunk, vdupq_n_u8(static_cast<std::uint8_t>(kBytes))))),
     ...);
    return match;
  });
}
#endif

template <char... kBytes>
inline std::uint64_t matchBitsOf(const char* bytes) {
#if defined(TORVA_BYTEWISE_SEARCH)
  return matchBitsBytewise<kBytes...>(bytes);
#elif defined(TORVA_WORDWISE_SEARCH)
  return matchBitsWordwise<kBytes...>(bytes);
#elif defined(__SSE2__)
  return matchBitsSse2<kBytes...>(bytes);
#elif defined(__aarch64__)
  return matchBitsNeon<kBytes...>(bytes);
#else
  return matchBitsWordwise<kBytes...>(bytes);
#endif
}

// The bytes that end a line or leave it to the rules (those below ESC but
// tabs), the tabs, and the marks `kMarks`, among the 64 at `bytes`, found in
// one pass over them: what passing over lines that cannot count looks for.
struct LineBytes {
  std::uint64_t stops;
  std::uint64_t tabs;
  std::uint64_t marks;
};

#if defined(__SSE2__)
template <char... kMarks>
inline LineBytes lineBytesSse2(const char* bytes) {
  LineBytes found{0, 0, 0};
  for (int block = 0; block < 4; ++block) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    const __m128i control = controlLanesSse2(chunk);
    const __m128i tab = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'));
    __m128i mark = _mm_setzero_si128();
    ((mark = _mm_or_si128(mark, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(kMarks)))), ...);
    const auto bitsOf = [&](__m128i lanes) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(lanes)))
             << (16 * block);
    };
    found.stops |= bitsOf(_mm_andnot_si128(tab, control));
    found.tabs |= bitsOf(tab);
    found.marks |= bitsOf(mark);
  }
  return found;
}
#endif

// The last byte of each line end (an LF, or a CR with no LF after it), the
// bytes below ESC, the tabs and the marks `kMarks` among the 64 at `bytes`,
// and whether any byte below ESC there is other than a line end or a tab, or
// an LF comes right before a CR: what passing over a whole window of lines at
// once looks for. The byte after the 64 is looked at too, for the line end
// at the last. The byte loop states it; AVX2 finds it in one pass.
struct WindowBytes {
  std::uint64_t ends;
  std::uint64_t controls;
  std::uint64_t tabs;
  std::uint64_t marks;
  bool others;
};

template <char... kMarks>
inline WindowBytes windowBytesBytewise(const char* bytes) {
  const std::uint64_t crs = matchBitsBytewise<'\r'>(bytes);
  const std::uint64_t lfs = matchBitsBytewise<'\n'>(bytes);
  const std::uint64_t crNext = crs >> 1 | std::uint64_t{bytes[64] == '\r'} << 63;
  const std::uint64_t lfNext = lfs >> 1 | std::uint64_t{bytes[64] == '\n'} << 63;
  const std::uint64_t controls = controlBitsBytewise(bytes);
  const std::uint64_t tabs = matchBitsBytewise<'\t'>(bytes);
  return {lfs | (crs & ~lfNext), controls, tabs, matchBitsBytewise<kMarks...>(bytes),
          (controls & ~(crs | lfs | tabs)) != 0 || (lfs & crNext) != 0};
}

#if defined(TORVA_AVX2_SEARCH)
// Only for a processor that has AVX2: the caller asks first.
template <char... kMarks>
[[gnu::target("avx2")]] inline WindowBytes windowBytesAvx2(const char* bytes) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i tab = _mm256_set1_epi8('\t');
  WindowBytes found{0, 0, 0, 0, false};
  __m256i others = _mm256_setzero_si256();
  for (int half = 0; half < 2; ++half) {
    const char* from = bytes + 32 * half;
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    // The same bytes one on: what follows each.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
    const __m256i control = controlLanesAvx2(chunk);
    const __m256i crs = _mm256_cmpeq_epi8(chunk, cr);
    const __m256i lfs = _mm256_cmpeq_epi8(chunk, lf);
    const __m256i ends =
        _mm256_or_si256(lfs, _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), crs));
    const __m256i tabs = _mm256_cmpeq_epi8(chunk, tab);
    const __m256i lineBytes = _mm256_or_si256(_mm256_or_si256(crs, lfs), tabs);
    others = _mm256_or_si256(others, _mm256_andnot_si256(lineBytes, control));
    others = _mm256_or_si256(others, _mm256_and_si256(lfs, _mm256_cmpeq_epi8(next, cr)));
    __m256i marks = _mm256_setzero_si256();
    ((marks = _mm256_or_si256(marks, _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(kMarks)))), ...);
    // No lambda here: its body would not be built for AVX2.
    const int shift = 32 * half;
    found.ends |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(ends))} << shift;
    found.controls |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(control))}
                      << shift;
    found.tabs |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(tabs))} << shift;
    found.marks |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(marks))} << shift;
  }
  found.others = _mm256_testz_si256(others, others) == 0;
  return found;
}
#endif

// The bytes among 64 that lie a multiple of kTabStop bytes past the last of
// `stops` at or before them, bit i for byte i. Where a line starts and right
// after each tab its column is a multiple of kTabStop, and each plain byte
// takes one: so these are the bytes of a line of plain bytes and tabs whose
// column is a multiple of kTabStop, and a byte's column is kTabStop times the
// count of them in its line before it. `before` is what this gave for the 64
// bytes before (any value, where those do not matter): the last of those
// bytes carries its chain on to the first stop here. A byte is one where it
// is a stop, or the byte kTabStop before it is one and no stop lies between:
// the chains of such steps are followed 1, 2 and 4 steps at a time, with no
// branch.
inline std::uint64_t tabStopBytes(std::uint64_t stops, std::uint64_t before) {
  static_assert(kTabStop == 8);
  // The bytes with a stop among the eight up to them.
  std::uint64_t near = stops | stops << 1;
  near |= near << 2;
  near |= near << 4;
  std::uint64_t found =
      stops | (std::uint64_t{0x80} >> std::countl_zero(before | 1) & ((stops & (~stops + 1)) - 1));
  found |= found << 8 & ~near;
  near |= near << 8;
  found |= found << 16 & ~near;
  near |= near << 16;
  found |= found << 32 & ~near;
  return found;
}

template <char... kMarks>
inline LineBytes lineBytesOf(const char* bytes) {
#if defined(__SSE2__) && !defined(TORVA_BYTEWISE_SEARCH) && !defined(TORVA_WORDWISE_SEARCH)
  return lineBytesSse2<kMarks...>(bytes);
#else
  const std::uint64_t tabs = matchBitsOf<'\t'>(bytes);
  return {controlBitsOf(bytes) & ~tabs, tabs, matchBitsOf<kMarks...>(bytes)};
#endif
}

}  // namespace torva
