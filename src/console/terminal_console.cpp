#include <string>

#include "base/cp437_text.h"
#include "console/console.h"

namespace torva {
namespace {

// CP437 text as the terminal takes it: the bytes themselves, or the same
// glyphs in UTF-8.
void putCp437(std::ostream& out, std::string_view text, TerminalConsole::Glyphs glyphs) {
  if (glyphs == TerminalConsole::Glyphs::kCp437) {
    out << text;
    return;
  }
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      shown += c;
    } else {
      appendUtf8(shown, cp437Glyph(byte));
    }
  }
  out << shown;
}

// The console numbers its colours as the PC does (1 blue, 4 red); ECMA-48
// numbers them the other way round (1 red, 4 blue).
int ecma48Colour(int consoleColour) {
  static constexpr int kToEcma48[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kToEcma48[consoleColour & 7];
}

}  // namespace

void TerminalConsole::clear() { out_ << "\x1b[0m\x1b[2J\x1b[1;1H"; }

void TerminalConsole::moveCursor(int row, int column) {
  out_ << "\x1b[" << row << ';' << column << 'H';
}

void TerminalConsole::writeAt(int row, int column, std::string_view text, int foreground,
                              int background, bool bright) {
  moveCursor(row, column);
  out_ << "\x1b[0";
  if (bright) out_ << ";1";
  if (foreground != colour::kDefault) out_ << ';' << 30 + ecma48Colour(foreground);
  if (background != colour::kDefault) out_ << ';' << 40 + ecma48Colour(background);
  out_ << 'm';
  putCp437(out_, text, glyphs_);
  out_ << "\x1b[0m";
}

void TerminalConsole::writeLine(std::string_view text) {
  putCp437(out_, text, glyphs_);
  out_ << lineEnd_;
}

}  // namespace torva
