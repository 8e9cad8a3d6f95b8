#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_path.h"
#include "base/line_io.h"
#include "base/warning.h"
#include "bulletin/bulletin_lines.h"
#include "bulletin/bulletin_twins.h"
#include "console/console_screen.h"
#include "formats/log_format.h"
#include "formats/log_formats.h"
#include "formats/log_time_format.h"

namespace torva {

// Line 8 of torva.cfg: the tosser log's format, none when it is told from
// the log (the line blank, "auto" or absent), and the stamp its tosser's
// setting makes, where line 8 gives one after the name ("sbbsecho:FORMAT",
// SBBSecho's LogTimeFormat; "hpt:FORMAT", hpt's LogDateFormat).
struct LogFormatSetting {
  LogFormat format = nullptr;
  FormatStamp stamp;
  int line = 0;  // the line of torva.cfg that named it, 0 when none did
};

// The settings of torva.cfg: the viewer-code switch from column 1 of line 1,
// the three paths from lines 3 to 5, the panel's board and network lines
// from lines 6 and 7, empty when the file leaves them to the built-in ones,
// the log's format from line 8, the history file from line 9 and the
// bulletins' twins from line 10.
struct RunConfig {
  char viewerSwitch = ' ';  // as read, for --check to show

  ViewerCodes viewerCodes() const { return viewerCodesOf(viewerSwitch); }
  FilePath logPath;
  FilePath dailyPath;
  FilePath monthlyPath;
  std::string boardLine;
  std::string networkLine;
  LogFormatSetting logFormat;
  FilePath historyPath;         // line 9; empty: no history, every run reads the whole log
  std::string rotatedPattern;   // line 9's "rotated=NAME"; empty: <log>.1 to <log>.9
  std::vector<TwinKind> twins;  // line 10, in the order of twinKinds(); empty: none
};

inline constexpr std::string_view kConfigFileName = "torva.cfg";

// Builds the settings from the records of torva.cfg, read from `cfg` line by
// line: lines 1 to 5 whatever their status, so that a file of three lines or
// fewer ends the run with error 146 (a read after the end); lines 6 to 9 only
// while the file goes on, so that a file that ends after line 5 or 6 leaves
// the panel's lines to the built-in ones and one that ends before line 8
// leaves the log's format to be told from the log. A format line 8 does not
// name, a time format TORVA can not read back, or a word on line 10 that
// names no twin ends the run with error 004.
// Readings that are almost surely mistakes are added to `warnings`.
RunConfig readConfiguration(RecordSource& cfg, Warnings& warnings);

}  // namespace torva
