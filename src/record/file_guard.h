#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_path.h"
#include "base/run_error.h"
#include "port/system_file.h"

namespace torva {

// The files of one run, by path and identity, so that no open takes a file
// it must not: a file open for input and one open for output are never the
// same file (141), and no output is ever opened onto a file the run has read,
// open or not, under any name, link or spelling (141). The record reader and
// writer of the run share one guard; each asks it before it opens and tells
// it what it opened and closed.
class FileGuard {
 public:
  // Raises 004 for a path that can not be opened as the sysop meant it: one
  // that ran past its field (only its start is known), or none at all.
  static void checkPath(const FilePath& path);

  // Raises 141 when `path` is the file open for output.
  void checkInput(const std::string& path) const;
  // Raises 141 when `path` is the file open for input, or any file read in
  // this run.
  void checkOutput(const std::string& path) const;

  void openedInput(const std::string& path, FileIdentity identity, std::string_view subject);
  void openedOutput(const std::string& path, FileIdentity identity, std::string_view subject);
  void closedInput() { input_.reset(); }
  void closedOutput() { output_.reset(); }

 private:
  struct Entry {
    std::string path;
    FileIdentity identity;
    std::string subject;
    bool open = false;
    void reset() { open = false; }
    // Whether `other`, whose identity is `identity` when it names a file at
    // all, names this entry's file.
    bool names(const std::string& other, const std::optional<FileIdentity>& identity) const;
  };

  Entry input_;
  Entry output_;
  std::vector<Entry> inputsRead_;
};

// Completes `failure` with what was being done to which file: "cannot open"
// the tosser log and its path. A file known by its fixed name (echo.lst)
// needs no path besides.
inline void describeFileFailure(RunError& failure, std::string_view doing,
                                const std::string& subject, const std::string& path) {
  failure.about(std::string(doing) + " " + subject, path == subject ? "" : path);
}

}  // namespace torva
