#include "record/text_line_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "record/line_ends.h"
#include "test_support.h"

namespace torva {
namespace {

// Every way of finding the line ends this target builds, the one in use
// among them, against the byte loop.
TEST(LineEndBits, EveryWayFindsTheCrsAndLfsTheByteLoopFinds) {
  using Search = std::uint64_t (*)(const char*);
  const std::pair<const char*, Search> ways[] = {
    {"in use", lineEndBitsOf},
    {"wordwise", lineEndBitsWordwise},
#if defined(__SSE2__)
    {"SSE2", lineEndBitsSse2},
#endif
#if defined(__aarch64__)
    {"NEON", lineEndBitsNeon},
#endif
  };
  for (const auto& [name, search] : ways) {
    SCOPED_TRACE(name);
    for (int value = 0; value < 256; ++value) {
      for (int position = 0; position < 64; ++position) {
        std::string bytes(64, 'x');
        bytes[static_cast<std::size_t>(position)] = static_cast<char>(value);
        ASSERT_EQ(search(bytes.data()), lineEndBitsBytewise(bytes.data()))
            << "byte " << value << " at " << position;
      }
    }
    std::mt19937 random(7);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    constexpr char kNear[] = {'\r', '\n', '\x0c', '\x0b', '\x0e', '\x8a', '\x8d', '\0', '\x1a'};
    for (int round = 0; round < 20000; ++round) {
      std::string bytes(64, '\0');
      for (char& b : bytes) {
        b = pick(2) ? kNear[pick(sizeof kNear)] : static_cast<char>(pick(256));
      }
      ASSERT_EQ(search(bytes.data()), lineEndBitsBytewise(bytes.data()));
    }
  }
}

// The lines of `bytes` from `start` to `limit` as the reader is to give
// them, a byte at a time: a line ends at LF, CR LF or CR, and keeps at most
// its first kMaxLineLength bytes.
std::vector<std::string> linesByteByByte(std::string_view bytes, std::size_t start,
                                         std::size_t limit) {
  std::vector<std::string> lines;
  const std::string_view text = bytes.substr(start, limit - start);
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    lines.emplace_back(text.substr(begin, std::min(at - begin, TextLineReader::kMaxLineLength)));
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    begin = at + 1;
  }
  if (begin < text.size()) {
    lines.emplace_back(
        text.substr(begin, std::min(text.size() - begin, TextLineReader::kMaxLineLength)));
  }
  return lines;
}

// Random bytes made of lines of every length, short ones to ones longer than
// the buffer, ended by LF, CR LF, CR and LF CR, with NULs, Ctrl-Zs and bytes
// above 127 in them, read through buffers of several sizes, from the start
// and from offsets up to limits (a CR at a buffer's end or at the limit
// included), by next() and by readEach(): each gives the lines the byte loop
// gives.
TEST(TextLineReader, GivesTheLinesAByteLoopGivesOfRandomBytes) {
  std::mt19937 random(36);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  constexpr char kBytes[] = {'a', 'b', ' ', '\t', '\0', '\x1a', '\xc2', '\xbd', '\r', '\n'};
  const std::size_t bufferSizes[] = {
      TextLineReader::kMaxLineLength + 1, TextLineReader::kMaxLineLength + 63,
      TextLineReader::kMaxLineLength + 64 * 7 + 5, TextLineReader::kBufferSize};
  for (int round = 0; round < 24; ++round) {
    std::string bytes;
    while (bytes.size() < 600'000) {
      const std::size_t kind = pick(100);
      const std::size_t length = kind < 70   ? pick(80)
                                 : kind < 95 ? pick(3000)
                                 : kind < 98 ? 60'000 + pick(10'000)
                                             : 130'000 + pick(200'000);
      for (std::size_t i = 0; i < length; ++i)
        bytes += pick(8) ? kBytes[pick(4)] : kBytes[pick(10)];
      constexpr const char* kEnds[] = {"\n", "\r\n", "\r", "\n\r", "\r\r\n"};
      bytes += kEnds[pick(5)];
    }
    if (round % 2 == 1) bytes.resize(bytes.size() - 1 - pick(3));  // no line end at the end
    test::TempDir dir;
    RecordReader file(FileSystem::system(), kInputRecordLength);
    file.openInput(FilePath(dir.write("lines.txt", bytes)));
    const std::size_t bufferSize = bufferSizes[static_cast<std::size_t>(round) % 4];
    SCOPED_TRACE("round " + std::to_string(round) + ", buffer of " + std::to_string(bufferSize));

    // From the start to the end, and from a random offset to a random limit.
    std::size_t start = 0, limit = bytes.size();
    for (int read = 0; read < 2; ++read) {
      const std::vector<std::string> expected = linesByteByByte(bytes, start, limit);
      TextLineReader byNext(file, limit, bufferSize);
      TextLineReader byEach(file, limit, bufferSize);
      if (start > 0) {
        byNext.restart(start, limit);
        byEach.restart(start, limit);
      }
      std::vector<std::string> nextLines, eachLines;
      while (const auto line = byNext.next()) nextLines.emplace_back(*line);
      EXPECT_EQ(byNext.consumed(), limit);
      const std::uint64_t count =
          byEach.readEach([&](std::string_view line) { eachLines.emplace_back(line); });
      EXPECT_EQ(count, eachLines.size());
      ASSERT_EQ(nextLines.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(nextLines[i], expected[i]) << "line " << i << " by next()";
      }
      ASSERT_EQ(eachLines.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(eachLines[i], expected[i]) << "line " << i << " by readEach()";
      }
      start = pick(bytes.size());
      limit = start + pick(bytes.size() - start);
      // Half the limits just after a CR, whose LF lies past them.
      const std::size_t cr = bytes.find('\r', limit);
      if (round % 2 == 0 && cr != std::string::npos) limit = cr + 1;
    }
    file.close();
  }
}

// Lines of CR LF read through buffers whose every size and shift puts the
// CR of a CR LF at the last byte filled, and at the ones around it: one line
// each, whose LF is looked for in the next read.
TEST(TextLineReader, ACrLfAcrossTheBuffersEndIsOneLineEnd) {
  test::TempDir dir;
  for (std::size_t shift = 0; shift < 8; ++shift) {
    std::string bytes(shift, 'p');
    while (bytes.size() < 300'000) bytes += "abcdef\r\n";
    RecordReader file(FileSystem::system(), kInputRecordLength);
    file.openInput(FilePath(dir.write("lines.txt", bytes)));
    const std::vector<std::string> expected = linesByteByByte(bytes, 0, bytes.size());
    for (std::size_t more = 1; more <= 8; ++more) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", buffer of kMaxLineLength + " +
                   std::to_string(more));
      TextLineReader byNext(file, bytes.size(), TextLineReader::kMaxLineLength + more);
      TextLineReader byEach(file, bytes.size(), TextLineReader::kMaxLineLength + more);
      std::vector<std::string> nextLines, eachLines;
      while (const auto line = byNext.next()) nextLines.emplace_back(*line);
      byEach.readEach([&](std::string_view line) { eachLines.emplace_back(line); });
      ASSERT_EQ(nextLines, expected);
      ASSERT_EQ(eachLines, expected);
    }
    file.close();
  }
}

// next() and readEach() in turn on one reader give the lines in order.
TEST(TextLineReader, NextAndReadEachTakeTurns) {
  std::string bytes;
  for (int i = 0; i < 40'000; ++i) bytes += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
  test::TempDir dir;
  RecordReader file(FileSystem::system(), kInputRecordLength);
  file.openInput(FilePath(dir.write("lines.txt", bytes)));
  TextLineReader lines(file);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) got.emplace_back(*lines.next());
  lines.readEach([&](std::string_view line) { got.emplace_back(line); });
  EXPECT_FALSE(lines.next());
  ASSERT_EQ(got.size(), 40'000u);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], "line " + std::to_string(i));
  file.close();
}

}  // namespace
}  // namespace torva
