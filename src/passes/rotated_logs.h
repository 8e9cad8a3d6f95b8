#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "port/file_system.h"

namespace torva {

// A file beside the log that an older log was rotated into.
struct RotatedLog {
  std::string path;         // the log's directory joined with its name
  FileStamp stamp;          // its size and when it was last written
  bool compressed = false;  // .gz and the like: its lines cannot be read as they are
};

// What a name beside the log is, as a rotated log: its scheme, and its place
// in that scheme's order.
struct RotatedName {
  enum class Scheme {
    kNone,      // no rotated log of this one
    kNumbered,  // tosser.log.1, sbbsecho.0.log, enigma-bbs.log.0: the smaller the newer
    kDated,     // tosser.log-20260115 and the other digit forms: the greater the newer
    kOther,     // a name that rotated= matches, in no order of its own
  };
  Scheme scheme = Scheme::kNone;
  // Numbered: the number; dated: the digits alone, compared by length, then
  // as text.
  std::string key;
  bool compressed = false;
  // Numbered names of one form share a group: "tosser.log.N" and
  // "tosser.N.log" are numbered apart.
  int group = 0;
};

// What `name` is beside the log named `logName`: logrotate's numbering and
// its dateext, SBBSecho's own (sbbsecho.0.log), ENiGMA's (enigma-bbs.log.0),
// each also compressed; or, with a `pattern` (one "*" for any text), what
// the pattern matches, its "*" read as a number or a date where it is one.
RotatedName rotatedNameOf(std::string_view name, std::string_view logName,
                          std::string_view pattern = {});

// The rotated logs beside the log at `logPath`, the newest first: each
// scheme in its own order, the schemes merged by the files' modification
// times.
std::vector<RotatedLog> findRotatedLogs(FileSystem& files, const std::string& logPath,
                                        std::string_view pattern = {});

}  // namespace torva
