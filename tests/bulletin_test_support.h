#pragma once

#include <functional>
#include <string>

#include "record/record_file.h"
#include "test_support.h"

namespace torva::test {

// The bytes a bulletin writer leaves in a real file.
inline std::string bulletinBytes(const std::function<void(RecordFile&)>& writer) {
  TempDir dir;
  RecordFile file(135);
  file.openOutput(FilePath(dir.file("bulletin.ans")), "the file");
  writer(file);
  file.close();
  return readFile(dir.file("bulletin.ans"));
}

inline std::string golden(const char* name) {
  return readFile(std::string(TORVA_TEST_DATA) + "/" + name);
}

}  // namespace torva::test
