#pragma once

#include <string>
#include <string_view>

namespace torva {

// The PC's code page 437 against Unicode, for the bytes from 0x80 up: what
// the panel shows on a UTF-8 terminal, what a message shows of a file's
// bytes, and how a line written in UTF-8 becomes CP437 again.

// The Unicode character that CP437 shows for `byte`, 0x80 to 0xFF.
char32_t cp437Glyph(unsigned char byte);

// Appends `code`, at most U+10FFFF, to `text` in UTF-8.
void appendUtf8(std::string& text, char32_t code);

// How a text read as UTF-8 came out.
enum class Utf8Reading {
  kNotUtf8,     // not valid UTF-8, or plain ASCII: taken as CP437 bytes already
  kTranscoded,  // UTF-8 whose every character above ASCII has a CP437 glyph
  kNoGlyph,     // UTF-8 with a character that CP437 has no glyph for
};

// Reads `text` as UTF-8 and, when it is (with at least one character beyond
// ASCII) and every such character has a CP437 glyph, puts the CP437 bytes of
// the whole text in `cp437`. Otherwise `cp437` is left as it was.
Utf8Reading cp437FromUtf8(std::string_view text, std::string& cp437);

}  // namespace torva
