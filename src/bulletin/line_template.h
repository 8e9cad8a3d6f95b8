#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace torva {

// One piece of a bulletin line template: literal bytes, a byte repeated, or
// a field of a fixed width that is filled for each line written.
struct Piece {
  enum class Kind { kBytes, kRepeat, kField };
  Kind kind;
  std::string_view bytes;
  char byte;
  std::size_t count;
};

constexpr Piece bytes(std::string_view text) {
  return {Piece::Kind::kBytes, text, ' ', text.size()};
}
constexpr Piece repeat(char byte, std::size_t count) {
  return {Piece::Kind::kRepeat, {}, byte, count};
}
constexpr Piece glyph(char byte) { return repeat(byte, 1); }
constexpr Piece spaces(std::size_t count) { return repeat(' ', count); }
constexpr Piece field(std::size_t width) { return {Piece::Kind::kField, {}, ' ', width}; }

// Where a field lies in its line.
struct FieldPlace {
  std::size_t offset;
  std::size_t width;
};

// A bulletin line as fixed bytes with its fields in place (blank). Length and
// field count are part of the type and are checked when the template is made.
template <std::size_t Length, std::size_t Fields>
struct LineTemplate {
  std::array<char, Length> bytes{};
  std::array<FieldPlace, Fields> fields{};

  constexpr std::string_view view() const { return {bytes.data(), Length}; }
};

// Lays the pieces end to end. Fails to compile when they do not come to
// exactly Length bytes and Fields fields.
template <std::size_t Length, std::size_t Fields = 0>
consteval LineTemplate<Length, Fields> makeLine(std::initializer_list<Piece> pieces) {
  LineTemplate<Length, Fields> line;
  std::size_t at = 0;
  std::size_t fields = 0;
  for (const Piece& piece : pieces) {
    if (at + piece.count > Length) throw "line template longer than its length";
    if (piece.kind == Piece::Kind::kBytes) {
      for (char c : piece.bytes) line.bytes[at++] = c;
      continue;
    }
    if (piece.kind == Piece::Kind::kField) {
      if (fields == Fields) throw "line template has more fields than declared";
      line.fields[fields++] = {at, piece.count};
    }
    for (std::size_t i = 0; i < piece.count; ++i) line.bytes[at++] = piece.byte;
  }
  if (at != Length) throw "line template shorter than its length";
  if (fields != Fields) throw "line template has fewer fields than declared";
  return line;
}

// A line being filled from its template: fields take a text padded with
// spaces or cut on the right to their width.
template <std::size_t Length, std::size_t Fields>
class FilledLine {
 public:
  explicit constexpr FilledLine(const LineTemplate<Length, Fields>& line)
      : fields_(line.fields), bytes_(line.bytes) {}

  constexpr FilledLine& fill(std::size_t index, std::string_view text) {
    const FieldPlace place = fields_[index];
    const std::size_t n = std::min(text.size(), place.width);
    std::copy_n(text.data(), n, bytes_.data() + place.offset);
    std::fill_n(bytes_.data() + place.offset + n, place.width - n, ' ');
    return *this;
  }

  constexpr std::string_view view() const { return {bytes_.data(), Length}; }

 private:
  const std::array<FieldPlace, Fields>& fields_;
  std::array<char, Length> bytes_;
};

}  // namespace torva
