/*
 * Checks which files findRotatedLogs() takes for rotations of a log, and in what order. Each case
 * fills an in-memory file system in the order listed, so that the order of writing stands for the
 * files' ages, and compares the paths found with the expected list. Names are matched and ordered
 * within a numbering or dating scheme, while write times decide between schemes.
 */
#include "passes/rotated_logs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file_system.h"

namespace torva {
namespace {

// The files beside a log, each written after the one before it (as the
// rotations made them, unless a case says otherwise), and the rotated logs
// found among them, the newest first; "+" after a name marks it compressed.
struct Listing {
  const char* what;
  std::string log;
  std::vector<std::string> files;  // in the order they were last written
  // When empty, the built-in naming schemes apply; otherwise the pattern replaces them, so
  // `old-*.txt` leaves out tosser.log.1.
  std::string pattern;
  std::vector<std::string> newestFirst;
};

TEST(RotatedLogs, EachSchemeInItsOwnOrderTheSchemesByTheirTimes) {
  // The second case tells three orders apart: by value the numbers run 1, 2, 9, 10, by name they
  // would run 1, 10, 2, 9, and by write time 9, 1, 10, 2. In the switch to dateext the dated files
  // come first because they were written last.
  const Listing listings[] = {
      {"logrotate's numbering",
       "tosser.log",
       {"tosser.log.3", "tosser.log.2", "tosser.log.1", "tosser.log"},
       "",
       {"tosser.log.1", "tosser.log.2", "tosser.log.3"}},
      {"numbers by value, not by name; written out of order",
       "tosser.log",
       {"tosser.log.2", "tosser.log.10", "tosser.log.1", "tosser.log.9"},
       "",
       {"tosser.log.1", "tosser.log.2", "tosser.log.9", "tosser.log.10"}},
      {"compressed ones in their place",
       "tosser.log",
       {"tosser.log.3.gz", "tosser.log.2.gz", "tosser.log.1"},
       "",
       {"tosser.log.1", "tosser.log.2.gz+", "tosser.log.3.gz+"}},
      {"dateext and dateformat's other digit forms",
       "tosser.log",
       {"tosser.log-20251231", "tosser.log-20260101.gz", "tosser.log-20260115"},
       "",
       {"tosser.log-20260115", "tosser.log-20260101.gz+", "tosser.log-20251231"}},
      {"dateext with the log's extension kept",
       "tosser.log",
       {"tosser-2026-01-01.log", "tosser-2026-01-15.log"},
       "",
       {"tosser-2026-01-15.log", "tosser-2026-01-01.log"}},
      {"SBBSecho's own",
       "sbbsecho.log",
       {"sbbsecho.2.log", "sbbsecho.1.log", "sbbsecho.0.log", "sbbsecho.log"},
       "",
       {"sbbsecho.0.log", "sbbsecho.1.log", "sbbsecho.2.log"}},
      {"ENiGMA's own",
       "enigma-bbs.log",
       {"enigma-bbs.log.1", "enigma-bbs.log.0"},
       "",
       {"enigma-bbs.log.0", "enigma-bbs.log.1"}},
      {"a switch from numbering to dateext: the schemes by their times",
       "tosser.log",
       {"tosser.log.2", "tosser.log.1", "tosser.log-20260108", "tosser.log-20260115"},
       "",
       {"tosser.log-20260115", "tosser.log-20260108", "tosser.log.1", "tosser.log.2"}},
      {"nothing that is no rotated log of this one",
       "tosser.log",
       {"tosser.log.bak", "tosser.log~", "other.log.1", "tosser.logx.1", "tosser.log.1a",
        "tosser.log-2026", "tosser.log.old", "history.txt", "tosser.log_1"},
       "",
       {}},
      {"rotated=: its star read as a number where it is one",
       "tosser.log",
       {"old-x.txt", "old-12.txt", "old-3.txt", "tosser.log.1"},
       "old-*.txt",
       {"old-3.txt", "old-12.txt", "old-x.txt"}},
      {"a log in a directory",
       "logs/tosser.log",
       {"logs/tosser.log.2", "logs/tosser.log.1", "tosser.log.1"},
       "",
       {"logs/tosser.log.1", "logs/tosser.log.2"}},
  };
  for (const Listing& listing : listings) {
    SCOPED_TRACE(listing.what);
    // A new file system for each case keeps one case's files out of the next listing.
    test::MemoryFileSystem files;
    files.makeDirectory("logs");
    // Every file gets the same plain text, the .gz ones too, so the compressed mark can come only
    // from the name.
    for (const std::string& name : listing.files) files.write(name, "lines\r\n");
    std::vector<std::string> found;
    for (const RotatedLog& log : findRotatedLogs(files, listing.log, listing.pattern)) {
      found.push_back(log.path + (log.compressed ? "+" : ""));
    }
    // Comparing whole vectors makes a wrong order, a missing file or an extra one fail, the live
    // log itself included.
    EXPECT_EQ(found, listing.newestFirst);
  }
}

}  // namespace
}  // namespace torva
