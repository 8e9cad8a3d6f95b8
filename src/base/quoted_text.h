#pragma once

#include <string>
#include <string_view>

namespace torva {

// How the terminal (or the file) that standard error and the --check report
// go to shows bytes from 0x80 up: as UTF-8 text, or in an encoding the
// program does not know.
enum class TextEncoding { kUtf8, kUnknown };

// A message line as it may be shown, with whatever it holds of a file's bytes
// (tags, descriptions, paths, log fields, torva.cfg's lines) made harmless:
//   - a printable ASCII byte is itself;
//   - a control byte (0x00 to 0x1F, and DEL 0x7F) is "\x" and two lowercase
//     hex digits: ESC is "\x1b", NUL "\x00";
//   - a byte from 0x80 up is its CP437 character in UTF-8 when `encoding` is
//     UTF-8 (0x81 is "ü"), else "\x" and its two hex digits ("\x81");
//   - a backslash is itself, except before an "x", where it is "\x5c", so
//     that every "\x" in the result starts an escape and a Windows path still
//     reads as written.
// No control byte and no byte from 0x80 to 0x9F (the C1 controls of a
// Latin-1 terminal) ever reaches the result raw, and the bytes can be told
// back from it. The program's own words are printable ASCII with no "\x" in
// them, so a whole line may be quoted: they come out as they are.
std::string quoted(std::string_view bytes, TextEncoding encoding);

}  // namespace torva
