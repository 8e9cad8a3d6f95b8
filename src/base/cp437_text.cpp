/*
 * Converts between CP437 and Unicode through one table of the upper 128 glyphs, indexed in one
 * direction and searched in the other. To read UTF-8, `cp437FromUtf8` has a strict decoder step
 * through the text, looks up each character beyond ASCII, and hands over the result only once the
 * whole text has passed.
 */
#include "base/cp437_text.h"

#include <optional>

namespace torva {
namespace {

// The Unicode code points of the CP437 glyphs 0x80 to 0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The CP437 byte whose glyph is `code`, a character beyond ASCII.
std::optional<char> cp437ByteOf(char32_t code) {
  // The index found is the byte's distance from 0x80: U+00E9 is at 2, giving 0x82. Glyphs that
  // CP437 shows for bytes below 0x20, such as U+263A, are not in the table and yield none.
  for (unsigned i = 0; i < 128; ++i) {
    if (kCp437High[i] == code) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

// The character that starts at `at`, moving `at` past it; none for a byte
// sequence that is not UTF-8 (a stray continuation byte, a cut or overlong
// sequence, a surrogate, a code point past U+10FFFF).
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t& at) {
  // Where char is signed, bytes from 0x80 up would be negative and fail the range tests below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length;
  char32_t code;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong ones, and
    // 0xF5 and up would pass U+10FFFF.
    return std::nullopt;
  }
  // Must come before the loop, which reads `length` bytes without a bounds check.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xC0 | 0x29, which is
    // U+00E9.
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // Indexed by sequence length, the smallest code that needs it. E0 82 A9 decodes to 0xA9, below
  // 0x800, and is refused as overlong.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return code;
}

}  // namespace

// The mask keeps the index inside the table even for a byte below 0x80, which gets the glyph of
// that byte plus 0x80.
char32_t cp437Glyph(unsigned char byte) { return kCp437High[(byte - 0x80) & 0x7F]; }

void appendUtf8(std::string& text, char32_t code) {
  const auto put = [&](char32_t bits) { text += static_cast<char>(bits); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // The lead byte takes the top bits and each following byte six more: U+2551 becomes E2 95 91.
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

Utf8Reading cp437FromUtf8(std::string_view text, std::string& cp437) {
  std::string bytes;
  bool beyondAscii = false;
  bool allHaveGlyphs = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> code = nextCharacter(text, at);
    if (!code) return Utf8Reading::kNotUtf8;
    if (*code < 0x80) {
      bytes += static_cast<char>(*code);
      continue;
    }
    beyondAscii = true;
    const std::optional<char> glyph = cp437ByteOf(*code);
    if (glyph) {
      bytes += *glyph;
    } else {
      // Reading goes on, since a malformed sequence further along must still make the answer
      // `kNotUtf8`.
      allHaveGlyphs = false;
    }
  }
  // Plain ASCII and empty text end here, with `cp437` untouched.
  if (!beyondAscii) return Utf8Reading::kNotUtf8;
  if (!allHaveGlyphs) return Utf8Reading::kNoGlyph;
  cp437 = std::move(bytes);
  return Utf8Reading::kTranscoded;
}

}  // namespace torva
