#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/record_file.h"

namespace torva::test {

// A directory of its own for one test, removed with everything in it after.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }
  // Writes `bytes` exactly into the file `name` and returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);

// Makes the current directory `dir` for the lifetime of the object.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir);
  ~CurrentDirectory();

 private:
  std::filesystem::path previous_;
};

// A read record trimmed of its trailing spaces, with its status.
using Record = std::pair<std::string, std::string>;
using Records = std::vector<Record>;

// Reads `bytes`, written to a file, with records of `length` characters until
// the end of file is reported.
Records readRecords(std::string_view bytes, std::size_t length = 80);

// The lines of a file, split at CR LF.
std::vector<std::string> linesOf(const std::string& bytes);

// Joins lines with CR LF after each.
std::string crlf(std::initializer_list<std::string_view> lines);

// Runs a binary in `dir` with its standard output captured; a nonzero
// `openFileLimit` caps the descriptors the process may hold.
struct ProcessResult {
  int exitStatus = -1;
  std::string output;
};
ProcessResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         unsigned openFileLimit = 0);

}  // namespace torva::test
