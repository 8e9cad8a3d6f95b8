#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torva {

// The other forms of the bulletins that line 10 of torva.cfg may ask for,
// each made from the bytes of a bulletin as the record writer leaves them in
// its .ans file (CP437 with ANSI escape sequences, lines ending with CR LF, a
// byte below ESC after a NUL), or, for kJson, from the figures behind both.
enum class TwinKind { kAscii, kUtf8, kHtml, kJson };

// One kind of twin: its word on line 10 and what it is, for the messages.
struct TwinEntry {
  TwinKind kind;
  std::string_view word;
  std::string_view what;
};

// Every kind, in the order a run writes them.
std::span<const TwinEntry> twinKinds();
const TwinEntry& twinEntry(TwinKind kind);
// The words of line 10 for a message: "asc, utf8, html and json".
std::string twinWords();

// The nearest printable ASCII character to the CP437 glyph of `byte`, one
// column wide: box drawing as '|', '-', '=' and '+', shades and blocks as
// '#', accented letters as their letter. A byte below 0x80 is itself when
// printable, '?' otherwise.
char asciiOfCp437(unsigned char byte);

// Whether `line` (without its line end) holds viewer codes only: words of
// "@" and one character each, as "@!", "@9" and "@8 @7 @!".
bool isViewerCodeLine(std::string_view line);

// The bulletin `ans` for a terminal without ANSI: the same lines, with the
// viewer codes and page breaks, each in the same columns, without any escape
// sequence, every glyph as asciiOfCp437() gives it and a control byte as
// '?', trailing spaces dropped, each line ending with CR LF.
std::string asciiTwin(std::string_view ans);

// The bulletin `ans` for a UTF-8 terminal: the same bytes, escape sequences
// and all, with every byte from 0x80 up as its CP437 glyph in UTF-8.
std::string utf8Twin(std::string_view ans);

// The lines of `ans`, split at its line ends, each without its CR LF and
// with the NUL before a byte below ESC dropped: a byte below ESC in a line is
// then a file's byte (from echo.lst), never a line end or an escape.
std::vector<std::string> bulletinLines(std::string_view ans);

// Where the escape sequence that starts at line[at], an ESC, ends: past a
// control sequence (ESC [, its parameters, its final byte), or past ESC and
// the one byte of a sequence of two; past the ESC alone otherwise.
std::size_t escapeSequenceEnd(std::string_view line, std::size_t at);

}  // namespace torva
