/*
 * Turns drawing and output calls into text appended to one public list, so a test can compare the
 * whole sequence, order included. isTerminal leaves no entry and returns what the constructor was
 * given.
 */
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace torva::test {

// Records every console call as one line of text.
class FakeConsole : public Console {
 public:
  explicit FakeConsole(bool terminal = true) : terminal_(terminal) {}

  bool isTerminal() const override { return terminal_; }
  void clear() override { calls.push_back("clear"); }
  // Text "Hi" at row 3, column 5 in colours 7 on 0, bright, is kept as "3,5 fg7 bg0 bright [Hi]";
  // the brackets make spaces at the ends visible.
  void writeAt(int row, int column, std::string_view text, int foreground, int background,
               bool bright) override {
    calls.push_back(std::to_string(row) + "," + std::to_string(column) + " fg" +
                    std::to_string(foreground) + " bg" + std::to_string(background) +
                    (bright ? " bright" : "") + " [" + std::string(text) + "]");
  }
  void moveCursor(int row, int column) override {
    calls.push_back("cursor " + std::to_string(row) + "," + std::to_string(column));
  }
  void writeLine(std::string_view text) override {
    calls.push_back("line [" + std::string(text) + "]");
  }

  std::vector<std::string> calls;

 private:
  bool terminal_;
};

}  // namespace torva::test
