#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace torva {

// A text field of exactly N bytes. Assigning a shorter text pads it on the
// right with spaces; a longer one is cut on the right. Comparisons are plain
// byte comparisons over the whole width: nothing is trimmed or folded.
template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kWidth = N;

  constexpr FixedText() { bytes_.fill(' '); }
  constexpr FixedText(std::string_view text) { assign(text); }  // NOLINT: implicit by design

  constexpr void assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    std::copy_n(text.data(), n, bytes_.data());
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(n), bytes_.end(), ' ');
  }

  constexpr std::string_view view() const { return {bytes_.data(), N}; }
  constexpr char operator[](std::size_t i) const { return bytes_[i]; }
  constexpr char* data() { return bytes_.data(); }
  constexpr const char* data() const { return bytes_.data(); }

  constexpr bool isBlank() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == ' '; });
  }

  friend constexpr bool operator==(const FixedText&, const FixedText&) = default;

 private:
  std::array<char, N> bytes_{};
};

// `text` without its trailing spaces.
constexpr std::string_view trimmedRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace torva
