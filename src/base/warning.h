#pragma once

#include <string>
#include <vector>

namespace torva {

// A reading that is almost surely a mistake of the sysop's: the run goes on
// as the reading rules say, and the warning tells what was read and why it is
// likely not what was meant. It never changes a bulletin or the exit status.
// Its file name and text hold the bytes of the file as read (a tag, a path);
// whatever shows it quotes it for the terminal (quoted()).
struct Warning {
  std::string file;  // the file as the run names it: "echo.lst", the log's path
  int line = 0;      // the line it is about, or 0 for the file as a whole
  std::string text;

  // "echo.lst: line 3: ..." or "torva.cfg: ...".
  std::string describe() const {
    return file + ": " + (line > 0 ? "line " + std::to_string(line) + ": " : "") + text;
  }
};

using Warnings = std::vector<Warning>;

}  // namespace torva
