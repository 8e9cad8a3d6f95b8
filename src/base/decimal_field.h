#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fixed_text.h"

namespace torva {

// An unsigned decimal number of W digits held as characters, most significant
// first. A character's digit value is its low four bits, so a space reads as
// 0; every character the operations write is "0" to "9". Arithmetic wraps at
// 10^W without notice.
template <std::size_t W>
class DecimalField {
 public:
  static constexpr std::size_t kWidth = W;

  // A field without a value is blank, which reads as zero.
  constexpr DecimalField() { digits_.fill(' '); }
  constexpr explicit DecimalField(std::string_view text) {
    digits_.fill(' ');
    for (std::size_t i = 0; i < W && i < text.size(); ++i) digits_[i] = text[i];
  }
  constexpr explicit DecimalField(std::uint64_t value) {
    for (std::size_t i = W; i-- > 0; value /= 10) digits_[i] = static_cast<char>('0' + value % 10);
  }

  // Adds a field no wider than this one, aligned on the rightmost digits. The
  // carry runs on only as far as it reaches; positions above stay as they are.
  template <std::size_t S>
  constexpr void add(const DecimalField<S>& source) {
    static_assert(S <= W, "the receiving field must be at least as wide as the source");
    unsigned carry = 0;
    std::size_t i = W;
    for (std::size_t s = S; s-- > 0;) {
      --i;
      const unsigned sum = digitAt(i) + source.digitAt(s) + carry;
      digits_[i] = static_cast<char>('0' + sum % 10);
      carry = sum >= 10 ? 1 : 0;
    }
    carryFrom(i, carry);
  }

  constexpr void increment() { carryFrom(W, 1); }

  constexpr std::uint64_t value() const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < W; ++i) v = v * 10 + digitAt(i);
    return v;
  }

  // Plain text comparison of the digit characters, as unsigned bytes:
  // negative, zero or positive as this field sorts before, with or after `text`.
  constexpr int compareText(std::string_view text) const {
    for (std::size_t i = 0; i < W; ++i) {
      const auto a = static_cast<unsigned char>(digits_[i]);
      const auto b = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
      if (a != b) return a < b ? -1 : 1;
    }
    return 0;
  }

  constexpr std::string_view text() const { return {digits_.data(), W}; }
  constexpr unsigned digitAt(std::size_t i) const {
    return static_cast<unsigned char>(digits_[i]) & 0x0Fu;
  }

  friend constexpr bool operator==(const DecimalField&, const DecimalField&) = default;

 private:
  // Adds `carry` into the digits left of position `end`, stopping at the
  // first step that produces no carry; a carry out of the top is dropped.
  constexpr void carryFrom(std::size_t end, unsigned carry) {
    for (std::size_t i = end; carry != 0 && i-- > 0;) {
      const unsigned sum = digitAt(i) + carry;
      digits_[i] = static_cast<char>('0' + sum % 10);
      carry = sum >= 10 ? 1 : 0;
    }
  }

  std::array<char, W> digits_{};
};

// Slot numbers of the echo-area table and its parallel counters.
using SlotNumber = DecimalField<2>;
inline constexpr std::size_t kSlotCount = 50;

// The value of a slot number, checked against the table bounds 1 to 50;
// outside them the run ends with error 153, `where` naming the access.
std::size_t slotIndex(const SlotNumber& slot, const char* where);

// A zero-suppression pattern: a run of output positions, each a suppressible
// digit ('Z'), a separator (',') or the final digit ('9'), which is always
// printed. A mask of D digit positions edits the value modulo 10^D.
struct EditMask {
  std::string_view pattern;

  constexpr std::size_t width() const { return pattern.size(); }
  constexpr std::size_t digitCount() const {
    std::size_t n = 0;
    for (char c : pattern) n += c != ',';
    return n;
  }
  // 10^digitCount(): the first value the mask can not show.
  constexpr std::uint64_t capacity() const {
    std::uint64_t c = 1;
    for (std::size_t i = 0; i < digitCount(); ++i) c *= 10;
    return c;
  }
};

inline constexpr EditMask kTotalMask{"ZZZ,ZZ9"};
inline constexpr EditMask kAreaMask{"Z,ZZ9"};
inline constexpr EditMask kDayMask{"Z9"};

// The value edited through the mask: leading zeros as spaces, the separator
// only after a significant digit, the final digit always; exactly
// mask.width() characters.
std::string edit(std::uint64_t value, const EditMask& mask);

}  // namespace torva
