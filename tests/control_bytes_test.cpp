#include "record/control_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace torva {
namespace {

using Search = std::uint64_t (*)(const char*);

// Fills `bytes` at random, half of them from `interesting`: the bytes the
// search tells apart and their neighbours.
template <std::size_t kCount>
void fillRandomly(std::string& bytes, std::mt19937& random,
                  const unsigned char (&interesting)[kCount]) {
  for (char& b : bytes) {
    b = static_cast<char>(random() % 2 ? interesting[random() % kCount] : random() % 256);
  }
}

struct Way {
  const char* name;
  Search search;
};

// Every way of the search this target builds and this processor runs, the
// one in use among them.
std::vector<Way> ways() {
  std::vector<Way> built = {
    {"in use", controlBitsOf},
    {"wordwise", controlBitsWordwise},
#if defined(__SSE2__)
    {"SSE2", controlBitsSse2},
#endif
#if defined(__aarch64__)
    {"NEON", controlBitsNeon},
#endif
  };
#if defined(TORVA_AVX2_SEARCH)
  if (processorHasAvx2()) built.push_back({"AVX2", controlBitsAvx2});
#endif
  return built;
}

TEST(ControlBits, EveryByteValueInEveryPosition) {
  for (const Way& way : ways()) {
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
  const std::vector<Way> all = ways();
  std::string bytes(64, ' ');
  for (int round = 0; round < 20000; ++round) {
    fillRandomly(bytes, random, interesting);
    const std::uint64_t expected = controlBitsBytewise(bytes.data());
    for (const Way& way : all) ASSERT_EQ(way.search(bytes.data()), expected) << way.name;
  }
}

using Match = std::uint64_t (*)(const char*);

struct MatchWays {
  const char* bytes;  // the bytes matched
  Match expected;
  std::vector<std::pair<const char*, Match>> ways;
};

// Every way of the matches this target builds, for the tabs and for the
// marks, the one in use among them.
const MatchWays kMatches[] = {
    {"\t",
     matchBitsBytewise<'\t'>,
     {
         {"in use", matchBitsOf<'\t'>},
         {"wordwise", matchBitsWordwise<'\t'>},
#if defined(__SSE2__)
         {"SSE2", matchBitsSse2<'\t'>},
#endif
#if defined(__aarch64__)
         {"NEON", matchBitsNeon<'\t'>},
#endif
     }},
    {":!",
     matchBitsBytewise<':', '!'>,
     {
         {"in use", matchBitsOf<':', '!'>},
         {"wordwise", matchBitsWordwise<':', '!'>},
#if defined(__SSE2__)
         {"SSE2", matchBitsSse2<':', '!'>},
#endif
#if defined(__aarch64__)
         {"NEON", matchBitsNeon<':', '!'>},
#endif
     }},
};

TEST(MatchBits, EveryByteValueInEveryPosition) {
  for (const MatchWays& match : kMatches) {
    const std::string matched = match.bytes;
    for (int value = 0; value < 256; ++value) {
      for (int position = 0; position < 64; ++position) {
        // The bytes around are the neighbours of the ones matched, and a
        // match of their own in the next window position but one.
        std::string bytes(64, static_cast<char>(matched[0] + 1));
        bytes[static_cast<std::size_t>((position + 2) % 64)] = matched[0];
        bytes[static_cast<std::size_t>(position)] = static_cast<char>(value);
        const std::uint64_t expected = match.expected(bytes.data());
        ASSERT_EQ((expected >> position & 1) != 0,
                  matched.find(static_cast<char>(value)) != std::string::npos)
            << "the byte loop on byte " << value;
        for (const auto& [name, way] : match.ways) {
          ASSERT_EQ(way(bytes.data()), expected)
              << name << " for \"" << matched << "\": byte " << value << " at " << position;
        }
      }
    }
  }
}

TEST(MatchBits, RandomWindowsAgreeWithTheByteLoop) {
  std::mt19937 random(20261224);
  const unsigned char interesting[] = {'\t', '\b', '\n', ':',  '!',  ';',  ' ',
                                       0x00, 0x80, 0x89, 0xa1, 0xba, 0xff, 0x7f};
  std::string bytes(64, ' ');
  for (int round = 0; round < 20000; ++round) {
    fillRandomly(bytes, random, interesting);
    for (const MatchWays& match : kMatches) {
      const std::uint64_t expected = match.expected(bytes.data());
      for (const auto& [name, way] : match.ways) ASSERT_EQ(way(bytes.data()), expected) << name;
    }
  }
}

// The one pass over a window gives what the separate searches give: the
// control bytes but tabs, the tabs, and the marks.
TEST(LineBytes, AreTheControlBytesTabsAndMarksOfTheWindow) {
  std::mt19937 random(20261225);
  const unsigned char interesting[] = {'\t', '\r', '\n', 0x00, 0x1a, 0x1b, ':', '!', ' ', 0x89};
  std::string bytes(64, ' ');
  for (int round = 0; round < 20000; ++round) {
    fillRandomly(bytes, random, interesting);
    const std::uint64_t tabs = matchBitsBytewise<'\t'>(bytes.data());
    const LineBytes found = lineBytesOf<':', '!'>(bytes.data());
    ASSERT_EQ(found.stops, controlBitsBytewise(bytes.data()) & ~tabs);
    ASSERT_EQ(found.tabs, tabs);
    ASSERT_EQ(found.marks, (matchBitsBytewise<':', '!'>(bytes.data())));
  }
}

// The bytes at tab stops, as the column of each byte of a line of plain
// bytes and tabs tells them, a window after another: lines of every length
// with tabs anywhere, a line running on from one window into the next, a
// tab as a window's last byte, and the count of stops before a byte is its
// column over eight.
TEST(TabStopBytes, AreTheBytesOfALineAtAMultipleOfEightColumns) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 3000; ++round) {
    const int tabsIn = 1 + round % 10;
    const int endsIn = 2 + round % 97;
    std::string bytes(64 * 4, 'x');
    for (char& b : bytes) {
      const auto pick = static_cast<unsigned>(random() % 100);
      b = pick < static_cast<unsigned>(tabsIn)        ? '\t'
          : pick % static_cast<unsigned>(endsIn) == 0 ? '\n'
                                                      : 'x';
    }
    // The column of each byte and whether a line starts there, a byte at a
    // time.
    std::vector<std::size_t> column(bytes.size());
    std::vector<bool> lineStarts(bytes.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      lineStarts[i] = i == 0 || bytes[i - 1] == '\n';
      if (lineStarts[i]) at = 0;
      column[i] = at;
      at = bytes[i] == '\t' ? (at / 8 + 1) * 8 : at + 1;
    }
    std::uint64_t before = 0;
    std::size_t stopsInLine = 0;
    for (std::size_t window = 0; window < bytes.size(); window += 64) {
      std::uint64_t stops = 0;
      for (std::size_t i = 0; i < 64; ++i) {
        const std::size_t k = window + i;
        if (lineStarts[k] || (k > 0 && bytes[k - 1] == '\t')) stops |= std::uint64_t{1} << i;
      }
      const std::uint64_t found = tabStopBytes(stops, before);
      for (std::size_t i = 0; i < 64; ++i) {
        const std::size_t k = window + i;
        if (lineStarts[k]) stopsInLine = 0;
        const bool atStop = (found >> i & 1) != 0;
        // A line end's column is that of a byte there; the next line's
        // first byte is a stop of its own.
        ASSERT_EQ(atStop, column[k] % 8 == 0) << "round " << round << " byte " << k;
        if (atStop) {
          ASSERT_EQ(column[k], 8 * stopsInLine) << "round " << round << " byte " << k;
          ++stopsInLine;
        }
      }
      before = found;
    }
  }
}

#if defined(TORVA_AVX2_SEARCH)
bool sameWindowBytes(const WindowBytes& a, const WindowBytes& b) {
  return a.ends == b.ends && a.controls == b.controls && a.tabs == b.tabs && a.marks == b.marks &&
         a.others == b.others;
}

// The AVX2 search of a whole window, and the byte after it, against the byte
// loop: every byte value in every position among line ends, tabs and marks,
// then random windows.
TEST(WindowBytes, AreTheLineEndsControlsAndMarksOfTheWindow) {
  if (!processorHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  std::string bytes(65, ' ');
  for (int value = 0; value < 256; ++value) {
    for (int position = 0; position < 65; ++position) {
      for (int k = 0; k < 65; ++k) bytes[static_cast<std::size_t>(k)] = "\r\n\t:! xy"[k % 8];
      bytes[static_cast<std::size_t>(position)] = static_cast<char>(value);
      ASSERT_TRUE(sameWindowBytes(windowBytesAvx2<':', '!'>(bytes.data()),
                                  windowBytesBytewise<':', '!'>(bytes.data())))
          << "byte " << value << " at " << position;
    }
  }
  // The line end at the window's last byte, told by the byte after it.
  struct Edge {
    const char* last;
    std::uint64_t endsAtLast;
    bool others;
  };
  const Edge kEdges[] = {{"\r\n", 0, false}, {"\rx", 1, false}, {"\n\r", 1, true},
                         {"\nx", 1, false},  {"x\r", 0, false}, {"\r\r", 1, false}};
  for (const Edge& edge : kEdges) {
    std::string window(63, 'x');
    window += edge.last;
    const WindowBytes found = windowBytesAvx2<':', '!'>(window.data());
    EXPECT_TRUE(sameWindowBytes(found, windowBytesBytewise<':', '!'>(window.data())));
    EXPECT_EQ(found.ends >> 63, edge.endsAtLast) << edge.last;
    EXPECT_EQ(found.others, edge.others) << edge.last;
  }
  std::mt19937 random(20261226);
  const unsigned char interesting[] = {'\t', '\r', '\n', 0x00, 0x1a, 0x1b, ':', '!', ' ', 0x89};
  for (int round = 0; round < 20000; ++round) {
    fillRandomly(bytes, random, interesting);
    ASSERT_TRUE(sameWindowBytes(windowBytesAvx2<':', '!'>(bytes.data()),
                                windowBytesBytewise<':', '!'>(bytes.data())));
    ASSERT_TRUE(
        sameWindowBytes(windowBytesAvx2<>(bytes.data()), windowBytesBytewise<>(bytes.data())));
  }
}
#endif

}  // namespace
}  // namespace torva
