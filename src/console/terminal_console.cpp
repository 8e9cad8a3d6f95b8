#include <string>

#include "console/console.h"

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

void putUtf8(std::ostream& out, char16_t code) {
  if (code < 0x800) {
    out << static_cast<char>(0xC0 | (code >> 6)) << static_cast<char>(0x80 | (code & 0x3F));
    return;
  }
  out << static_cast<char>(0xE0 | (code >> 12)) << static_cast<char>(0x80 | ((code >> 6) & 0x3F))
      << static_cast<char>(0x80 | (code & 0x3F));
}

// CP437 text as the terminal takes it: the bytes themselves, or the same
// glyphs in UTF-8.
void putCp437(std::ostream& out, std::string_view text, TerminalConsole::Glyphs glyphs) {
  if (glyphs == TerminalConsole::Glyphs::kCp437) {
    out << text;
    return;
  }
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out << c;
    } else {
      putUtf8(out, kCp437High[byte - 0x80]);
    }
  }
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
