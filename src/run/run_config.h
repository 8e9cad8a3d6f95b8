#pragma once

#include <string>
#include <string_view>

#include "base/file_path.h"
#include "base/line_io.h"
#include "base/warning.h"
#include "console/console_screen.h"

namespace torva {

// The settings of torva.cfg: the viewer-code switch from column 1 of line 1,
// the three paths from lines 3 to 5, and the panel's board and network lines
// from lines 6 and 7, empty when the file leaves them to the built-in ones,
// and the history file from line 9.
struct RunConfig {
  char viewerCodes = ' ';
  FilePath logPath;
  FilePath dailyPath;
  FilePath monthlyPath;
  std::string boardLine;
  std::string networkLine;
  FilePath historyPath;  // line 9; empty: no history, every run reads the whole log
};

inline constexpr std::string_view kConfigFileName = "torva.cfg";

// Builds the settings from the records of torva.cfg, read from `cfg` line by
// line: lines 1 to 5 whatever their status, so that a file of three lines or
// fewer ends the run with error 146 (a read after the end); lines 6 and 7 only
// while the file goes on, so that a file that ends after line 5 or 6 leaves
// the panel's lines to the built-in ones. Readings that are almost surely
// mistakes are added to `warnings`.
RunConfig readConfiguration(RecordSource& cfg, Warnings& warnings);

// Line 9 of torva.cfg, the path of the history file, read only while the file
// goes on, as lines 6 to 8 are: none when the line is blank or absent. `cfg`
// has been read up to line 8.
FilePath readHistoryLine(RecordSource& cfg);

}  // namespace torva
