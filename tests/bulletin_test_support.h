#pragma once

#include <functional>
#include <string>

#include "test_support.h"

namespace torva::test {

// The bytes a bulletin writer leaves in its file.
inline std::string bulletinBytes(const std::function<void(LineSink&)>& writer) {
  BytesSink sink;
  writer(sink);
  return sink.bytes();
}

inline std::string golden(const char* name) {
  return readFile(std::string(TORVA_TEST_DATA) + "/" + name);
}

}  // namespace torva::test
