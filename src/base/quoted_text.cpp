/*
 * Rewrites a line byte by byte for display: a byte is escaped, turned into a UTF-8 glyph or copied
 * as it stands.
 */
#include "base/quoted_text.h"

#include "base/cp437_text.h"

namespace torva {

std::string quoted(std::string_view bytes, TextEncoding encoding) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool control = byte < 0x20 || byte == 0x7F;
    const bool high = byte >= 0x80;
    // Looks one byte ahead: in "C:\xmas" the backslash becomes "\x5c", while in "C:\temp" or at
    // the very end it stays.
    const bool escapeStart = byte == '\\' && i + 1 < bytes.size() && bytes[i + 1] == 'x';
    if (control || escapeStart || (high && encoding != TextEncoding::kUtf8)) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else if (high) {
      appendUtf8(shown, cp437Glyph(byte));
    } else {
      shown += bytes[i];
    }
  }
  return shown;
}

}  // namespace torva
