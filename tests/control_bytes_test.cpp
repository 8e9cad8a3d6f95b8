#include "record/control_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace torva {
namespace {

using Search = std::uint64_t (*)(const char*);

struct Way {
  const char* name;
  Search search;
};

// Every way of the search this target builds, the one in use among them.
const Way kWays[] = {
    {"in use", controlBitsOf},
    {"wordwise", controlBitsWordwise},
#if defined(__SSE2__)
    {"SSE2", controlBitsSse2},
#endif
#if defined(__aarch64__)
    {"NEON", controlBitsNeon},
#endif
};

TEST(ControlBits, EveryByteValueInEveryPosition) {
  for (const Way& way : kWays) {
    for (int value = 0; value < 256; ++value) {
      for (int position = 0; position < 64; ++position) {
        std::string bytes(64, 'x');
        bytes[static_cast<std::size_t>(position)] = static_cast<char>(value);
        const std::uint64_t expected = value < 0x1b ? std::uint64_t{1} << position : 0;
        ASSERT_EQ(way.search(bytes.data()), expected)
            << way.name << ": byte " << value << " at " << position;
      }
    }
  }
}

TEST(ControlBits, RandomWindowsAgreeWithTheByteLoop) {
  std::mt19937 random(20261222);
  // Bytes near the boundary and the top bit are the ones a word method gets wrong.
  const unsigned char interesting[] = {0x00, 0x01, 0x0d, 0x1a, 0x1b, 0x1c, 0x7f,
                                       0x80, 0x9a, 0x9b, 0xdc, 0xff, 0x20, 0x41};
  std::string bytes(64, ' ');
  for (int round = 0; round < 20000; ++round) {
    for (char& b : bytes) {
      b = static_cast<char>(random() % 2 ? interesting[random() % sizeof interesting]
                                         : random() % 256);
    }
    const std::uint64_t expected = controlBitsBytewise(bytes.data());
    for (const Way& way : kWays) ASSERT_EQ(way.search(bytes.data()), expected) << way.name;
  }
}

}  // namespace
}  // namespace torva
