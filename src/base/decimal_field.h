#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fixed_text.h"

namespace torva {

// An unsigned decimal number of W digits held as characters, most significant
// first, as the date's day, month and year are printed and compared. A
// character's digit value is its low four bits, so a space reads as 0.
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

  constexpr std::uint64_t value() const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < W; ++i) v = v * 10 + digitAt(i);
    return v;
  }

  constexpr std::string_view text() const { return {digits_.data(), W}; }
  constexpr unsigned digitAt(std::size_t i) const {
    return static_cast<unsigned char>(digits_[i]) & 0x0Fu;
  }

  friend constexpr bool operator==(const DecimalField&, const DecimalField&) = default;

 private:
  std::array<char, W> digits_{};
};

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

// `value` in decimal digits, right-aligned in at least `width` characters
// with `fill` before it: the one way a number is written as text.
std::string decimalText(std::uint64_t value, std::size_t width = 0, char fill = ' ');

// The value edited through the mask: leading zeros as spaces, the separator
// only after a significant digit, the final digit always; exactly
// mask.width() characters.
std::string edit(std::uint64_t value, const EditMask& mask);

}  // namespace torva
