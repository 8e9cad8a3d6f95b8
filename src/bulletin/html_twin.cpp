#include "bulletin/html_twin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/cp437_text.h"
#include "bulletin/bulletin_twins.h"

namespace torva {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kScreenColumns = 80;
constexpr std::size_t kScreenRows = 25;

constexpr std::array<std::string_view, 16> kCgaColours = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

// The colours a terminal starts with and returns to at SGR 0: white (light
// grey) on black.
constexpr std::uint8_t kDefaultForeground = 7;
constexpr std::uint8_t kDefaultBackground = 0;

struct Cell {
  char32_t glyph = U' ';
  std::uint8_t foreground = kDefaultForeground;  // 0 to 15, bright from 8
  std::uint8_t background = kDefaultBackground;  // 0 to 7
  bool frame = false;                            // box drawing, shades, blocks

  // A space on the black background looks the same in any colour.
  bool blank() const { return glyph == U' ' && background == kDefaultBackground; }
};

// What a terminal of 80 columns shows, row by row, as the bulletin's bytes
// lay it out; rows are added as the cursor reaches them and never scroll
// away.
class Screen {
 public:
  void put(char32_t glyph, bool frame) {
    if (column_ == kScreenColumns) lineEnd();
    std::vector<Cell>& row = rowAt(row_);
    if (row.size() <= column_) row.resize(column_ + 1);
    const auto foreground = static_cast<std::uint8_t>(foreground_ + (bold_ ? 8 : 0));
    row[column_++] = {glyph, foreground, background_, frame};
  }
  void lineEnd() {
    column_ = 0;
    ++row_;
  }
  // A control sequence: its parameters (digits and ';') and its final byte.
  void control(std::string_view parameters, char final) {
    const std::vector<unsigned> numbers = numbersOf(parameters);
    const auto number = [&](std::size_t i, unsigned otherwise) {
      return i < numbers.size() && numbers[i] != 0 ? numbers[i] : otherwise;
    };
    switch (final) {
      case 'm':
        for (const unsigned n : numbers.empty() ? std::vector<unsigned>{0} : numbers) render(n);
        return;
      case 'J':
        // ANSI.SYS clears the whole screen and homes the cursor for 2.
        if (number(0, 0) == 2) {
          rows_.clear();
          row_ = column_ = 0;
        }
        return;
      case 'H':
      case 'f':
        // A PC's screen has 25 rows: a position past them is its last row.
        row_ = std::min<std::size_t>(number(0, 1), kScreenRows) - 1;
        column_ = std::min<std::size_t>(number(1, 1) - 1, kScreenColumns - 1);
        return;
      default:
        return;  // nothing else changes what the page shows
    }
  }
  const std::vector<std::vector<Cell>>& rows() {
    rowAt(row_ == 0 ? 0 : row_ - 1);
    return rows_;
  }

 private:
  static std::vector<unsigned> numbersOf(std::string_view parameters) {
    std::vector<unsigned> numbers(1, 0);
    for (const char c : parameters) {
      if (c == ';') {
        numbers.push_back(0);
      } else if (c >= '0' && c <= '9' && numbers.back() < 10000) {
        numbers.back() = numbers.back() * 10 + static_cast<unsigned>(c - '0');
      }
    }
    if (parameters.empty()) numbers.clear();
    return numbers;
  }
  void render(unsigned n) {
    if (n == 0) {
      foreground_ = kDefaultForeground;
      background_ = kDefaultBackground;
      bold_ = false;
    } else if (n == 1) {
      bold_ = true;
    } else if (n == 22) {
      bold_ = false;
    } else if (n >= 30 && n <= 37) {
      foreground_ = static_cast<std::uint8_t>(n - 30);
    } else if (n == 39) {
      foreground_ = kDefaultForeground;
    } else if (n >= 40 && n <= 47) {
      background_ = static_cast<std::uint8_t>(n - 40);
    } else if (n == 49) {
      background_ = kDefaultBackground;
    }
  }
  std::vector<Cell>& rowAt(std::size_t n) {
    if (rows_.size() <= n) rows_.resize(n + 1);
    return rows_[n];
  }

  std::vector<std::vector<Cell>> rows_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  std::uint8_t foreground_ = kDefaultForeground;
  std::uint8_t background_ = kDefaultBackground;
  bool bold_ = false;
};

void appendEscaped(std::string& html, char32_t glyph) {
  switch (glyph) {
    case U'&':
      html += "&amp;";
      return;
    case U'<':
      html += "&lt;";
      return;
    case U'>':
      html += "&gt;";
      return;
    default:
      appendUtf8(html, glyph);
  }
}

char32_t glyphOf(unsigned char byte) {
  if (byte >= 0x80) return cp437Glyph(byte);
  return static_cast<char32_t>(asciiOfCp437(byte));
}

bool isFrameGlyph(unsigned char byte) { return byte >= 0xB0 && byte <= 0xDF; }

// What a run of cells shares, and the markup that opens it.
struct RunStyle {
  std::uint8_t foreground;
  std::uint8_t background;
  bool frame;

  bool operator==(const RunStyle&) const = default;
  bool plain() const {
    return foreground == kDefaultForeground && background == kDefaultBackground && !frame;
  }
  std::string openTag() const {
    std::string tag = "<span";
    std::string classes;
    if (foreground != kDefaultForeground) {
      classes += 'f';
      classes += std::to_string(foreground);
    }
    if (background != kDefaultBackground) {
      classes += classes.empty() ? "b" : " b";
      classes += std::to_string(background);
    }
    if (!classes.empty()) tag += " class=\"" + classes + "\"";
    if (frame) tag += " aria-hidden=\"true\"";
    return tag + ">";
  }
};

// One row as text in spans of one style each; the blanks at its end are left
// out, and a blank within it joins the run it is in.
std::string rowHtml(const std::vector<Cell>& row) {
  std::size_t end = row.size();
  while (end > 0 && row[end - 1].blank()) --end;
  std::string html;
  bool open = false;
  RunStyle style{kDefaultForeground, kDefaultBackground, false};
  for (std::size_t i = 0; i < end; ++i) {
    const Cell& cell = row[i];
    const RunStyle own{cell.foreground, cell.background, cell.frame};
    if (!cell.blank() && !(open && own == style)) {
      if (open && !style.plain()) html += "</span>";
      style = own;
      open = true;
      if (!style.plain()) html += style.openTag();
    }
    appendEscaped(html, cell.glyph);
  }
  if (open && !style.plain()) html += "</span>";
  return html;
}

std::string escapedText(std::string_view cp437) {
  std::string text;
  for (const char c : cp437) appendEscaped(text, glyphOf(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string_view cgaColour(unsigned ansiColour) { return kCgaColours[ansiColour & 15u]; }

std::string htmlTwin(std::string_view ans, std::string_view title) {
  Screen screen;
  for (const std::string& line : bulletinLines(ans)) {
    if (isViewerCodeLine(line)) continue;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] != kEsc) {
        const auto byte = static_cast<unsigned char>(line[i++]);
        screen.put(glyphOf(byte), isFrameGlyph(byte));
        continue;
      }
      const std::size_t end = escapeSequenceEnd(line, i);
      if (end - i >= 3 && line[i + 1] == '[') {
        const std::string_view sequence = std::string_view(line).substr(i + 2, end - i - 2);
        screen.control(sequence.substr(0, sequence.size() - 1), sequence.back());
      }
      i = end;
    }
    screen.lineEnd();
  }

  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      escapedText(title) +
      "</title>\n"
      "<style>\n"
      "body { margin: 0; background: #000000; color: #aaaaaa; }\n"
      "pre { margin: 0; padding: 16px; overflow-x: auto; font-size: 16px; line-height: 1.15;\n"
      "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", Consolas, \"Courier New\", "
      "monospace; }\n";
  for (unsigned colour = 0; colour < kCgaColours.size(); ++colour) {
    page += ".f" + std::to_string(colour) + " { color: " + std::string(cgaColour(colour)) + "; }\n";
  }
  for (unsigned colour = 0; colour < 8; ++colour) {
    page += ".b" + std::to_string(colour) + " { background: " + std::string(cgaColour(colour)) +
            "; }\n";
  }
  page +=
      "</style>\n"
      "</head>\n"
      "<body>\n"
      // A line end right after <pre> is not part of its text.
      "<pre>\n";
  for (const std::vector<Cell>& row : screen.rows()) page += rowHtml(row) + "\n";
  page +=
      "</pre>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

}  // namespace torva
