#pragma once

#include <ostream>
#include <string_view>

namespace torva {

// The eight standard console colours, by number, and the console's own default.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kWhite = 7;
inline constexpr int kDefault = -1;
}  // namespace colour

// A text console addressed by row and column, both from 1 at the top left.
// Texts are CP437 bytes.
class Console {
 public:
  virtual ~Console() = default;

  // Whether the console is a screen; when it is not (output to a file), only
  // plain lines are written.
  virtual bool isTerminal() const = 0;
  // Erases the whole screen to spaces in the default colours.
  virtual void clear() = 0;
  // Writes `text` at row and column in the given colours; `bright` asks for
  // the high-intensity foreground.
  virtual void writeAt(int row, int column, std::string_view text, int foreground, int background,
                       bool bright = false) = 0;
  // Leaves the cursor at row and column.
  virtual void moveCursor(int row, int column) = 0;
  // Writes one plain line of text, for a console that is not a terminal.
  virtual void writeLine(std::string_view text) = 0;
};

// The console on a stream: ECMA-48 sequences for a terminal, colours reset
// after every write, the CP437 half blocks as their Unicode glyphs in UTF-8 or
// as the CP437 bytes themselves, for a terminal that takes those. Plain lines
// end with `lineEnd`.
class TerminalConsole : public Console {
 public:
  enum class Glyphs { kUtf8, kCp437 };

  TerminalConsole(std::ostream& out, bool isTerminal, std::string_view lineEnd = "\n",
                  Glyphs glyphs = Glyphs::kUtf8)
      : out_(out), isTerminal_(isTerminal), lineEnd_(lineEnd), glyphs_(glyphs) {}

  bool isTerminal() const override { return isTerminal_; }
  void clear() override;
  void writeAt(int row, int column, std::string_view text, int foreground, int background,
               bool bright) override;
  void moveCursor(int row, int column) override;
  void writeLine(std::string_view text) override;

 private:
  std::ostream& out_;
  bool isTerminal_;
  std::string_view lineEnd_;
  Glyphs glyphs_;
};

}  // namespace torva
