#pragma once

#include "record/record_file.h"

namespace torva {

// The settings of torva.cfg: the viewer-code switch from column 1 of line 1
// and the three 35-character paths from lines 3 to 5.
struct RunConfig {
  char viewerCodes = ' ';
  FileName logPath;
  FileName dailyPath;
  FileName monthlyPath;
};

inline constexpr std::string_view kConfigFileName = "torva.cfg";

// Reads torva.cfg from the current directory through `input`, which must be
// closed and is left closed. The log path goes into input's name field and the
// daily bulletin path into bulletin's, ready for their opens. A file of three
// lines or fewer ends the run with error 146 (a read after the end).
RunConfig readConfiguration(RecordFile& input, RecordFile& bulletin);

}  // namespace torva
