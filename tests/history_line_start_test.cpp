#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "record/line_start.h"
#include "record/record_reader.h"
#include "test_support.h"

namespace torva {
namespace {

// Where a line ends by the reading rules, byte by byte: a CR or an LF that
// no NUL makes data, the place right after it.
std::optional<std::uint64_t> slowLastLineStart(const std::string& bytes, std::uint64_t from,
                                               std::uint64_t to) {
  for (std::uint64_t p = to; p > from; --p) {
    const char end = bytes[static_cast<std::size_t>(p - 1)];
    if (end != '\r' && end != '\n') continue;
    std::uint64_t nuls = 0;
    while (p - 1 > nuls && bytes[static_cast<std::size_t>(p - 2 - nuls)] == '\0') ++nuls;
    if (nuls % 2 == 0) return p;
  }
  return std::nullopt;
}

// Logs longer than the search's windows, salted with the bytes the reading
// rules treat specially, searched back from every kind of place: the last
// line start found is the one the rules give.
TEST(HistoryLineStartTest, TheLastLineStartIsTheOneTheReadingRulesGive) {
  using namespace std::string_literals;
  const std::string salts[] = {"\0"s, "\0\0"s, "\r"s, "\n"s, "\r\n"s, "\n\r"s, "\0\r"s, "\0\n"s};
  test::TempDir dir;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < 50 * 1024) {
      // Long stretches without a line end cross the windows.
      bytes += std::string(random() % (seed % 2 == 0 ? 40000 : 90), 'x');
      bytes += salts[random() % std::size(salts)];
    }
    dir.write("log", bytes);
    RecordReader file(FileSystem::system(), kInputRecordLength);
    file.openInput(FilePath("log"));
    for (int k = 0; k < 200; ++k) {
      const std::uint64_t to = k == 0 ? bytes.size() : random() % (bytes.size() + 1);
      // From the start, or from a line start before `to`.
      const std::uint64_t from = k % 2 == 0 ? 0 : slowLastLineStart(bytes, 0, to / 2).value_or(0);
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      ASSERT_EQ(lastLineStart(file, from, to), slowLastLineStart(bytes, from, to));
    }
    file.close();
  }
  // A last line end as far back as the search's windows reach, and just
  // beyond.
  for (const std::string& end : {"\r"s, "\n"s, "\r\n"s, "\0\r"s}) {
    for (const std::size_t window : {std::size_t{16 * 1024}, std::size_t{32 * 1024}}) {
      for (std::size_t after = window - 3; after <= window + 3; ++after) {
        SCOPED_TRACE(std::to_string(after) + " bytes after the line end");
        const std::string bytes = "ab" + end + std::string(after, 'x');
        dir.write("log", bytes);
        RecordReader file(FileSystem::system(), kInputRecordLength);
        file.openInput(FilePath("log"));
        EXPECT_EQ(lastLineStart(file, 0, bytes.size()), slowLastLineStart(bytes, 0, bytes.size()));
        file.close();
      }
    }
  }
}

}  // namespace
}  // namespace torva
