#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "log/log_format.h"

namespace torva {

// Tells a log's format from its first lines, offered one at a time: the
// first line that is wholly a line of one format decides. The fixed-column
// format is decided by a ":" line with one of its labels (Toss=, Sent=,
// Dupe=) in its columns, by a line of Squish's own layout ("+ 04 Jan
// 20:15:33 SQSH ..."), and by a "!" line that no other format claims.
class LogFormatDetector {
 public:
  // Looks at the next line; true once the format is decided (and the line
  // that decided it is known).
  bool offer(std::string_view line);

  std::optional<LogFormat> decided() const { return decided_; }
  // The number of the deciding line, counted from 1.
  std::uint64_t decidingLine() const { return decidingLine_; }
  // Whether any line offered held more than spaces.
  bool sawText() const { return sawText_; }

  // How far into a log detection looks.
  static constexpr std::uint64_t kBytesLooked = 1024 * 1024;

 private:
  std::optional<LogFormat> decided_;
  std::uint64_t lines_ = 0;
  std::uint64_t decidingLine_ = 0;
  bool sawText_ = false;
};

// Whether `line` is one of the fixed-column format's own: a ":" line with a
// label in its columns, or a line of Squish's layout.
bool looksLikeSquishLine(std::string_view line);

}  // namespace torva
