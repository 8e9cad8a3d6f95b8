#pragma once

#include <functional>
#include <string>

#include "run/record_file.h"
#include "test_support.h"

namespace torva::test {

// The bytes a bulletin writer leaves in a real file.
inline std::string bulletinBytes(const std::function<void(RecordFile&)>& writer) {
  TempDir dir;
  RecordFile file(135);
  file.name().assign(dir.file("bulletin.ans"));
  file.openOutput();
  writer(file);
  file.close();
  return readFile(dir.file("bulletin.ans"));
}

inline std::string golden(const char* name) {
  return readFile(std::string(TORVA_TEST_DATA) + "/" + name);
}

// The lines of a file, split at CR LF.
inline std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace torva::test
