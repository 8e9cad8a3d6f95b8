#pragma once

#include <cstdint>
#include <string_view>

namespace torva {

// The 64-bit FNV-1a hash of `bytes`, going on from `hash`.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325u;
constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = kFnvOffsetBasis) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// What a stretch of a file held: its length and its hash. Two stretches of
// the same length and hash are taken to be the same bytes.
struct Fingerprint {
  std::uint64_t length = 0;
  std::uint64_t hash = kFnvOffsetBasis;

  static Fingerprint of(std::string_view bytes) { return {bytes.size(), fnv1a64(bytes)}; }
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

}  // namespace torva
