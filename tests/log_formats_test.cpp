#include "formats/log_formats.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/log_format_detect.h"
#include "formats/log_line.h"
#include "test_support.h"
#include "traffic/traffic_history.h"

namespace torva {
namespace {

// The README's section on the tosser whose format is named `name` (its
// heading "### ...: `name`"), each run of white space as one space, so that
// its line breaks do not matter; empty when there is none.
std::string readmeSection(std::string_view name) {
  std::istringstream readme(test::readFile(std::string(TORVA_TEST_DATA) + "/../../README.md"));
  const std::string heading = ": `" + std::string(name) + "`";
  std::string text;
  bool inSection = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("#")) {
      if (inSection) break;
      inSection = line.starts_with("### ") && line.find(heading) != std::string::npos;
      continue;
    }
    if (!inSection) continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) text += (text.empty() ? "" : " ") + word;
  }
  return text;
}

// What --check says a format cannot give is what the README's section on its
// tosser says, from the same row of the table of formats.
TEST(LogFormats, TheReadmeSaysWhatEachFormatCannotGiveAsTheCheckDoes) {
  for (const LogFormat format : logFormats()) {
    const LogFormatEntry& entry = *format;
    SCOPED_TRACE(std::string(entry.name));
    const std::string section = readmeSection(entry.name);
    ASSERT_FALSE(section.empty());
    EXPECT_NE(section.find("Not given: " + cannotGiveText(entry) + "."), std::string::npos)
        << section;
  }
}

// The lines of a sample, without their LF.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// Each format's samples are its own: every line that any format claims is
// claimed by its format alone, detection decides for it, and a read of the
// lines counts what the row says, as the tally counts (the duplicates area's
// received and sent not at all).
TEST(LogFormats, EachSampleIsItsFormatsAloneAndCountsWhatItsRowSays) {
  for (const LogFormat format : logFormats()) {
    ASSERT_FALSE(format->samples.empty()) << format->name;
    for (const FormatSample& sample : format->samples) {
      SCOPED_TRACE(std::string(format->name) + ": " + std::string(sample.lines.substr(0, 40)));
      const std::vector<std::string_view> lines = linesOf(sample.lines);
      LogFormatDetector detector;
      bool claimed = false;
      for (const std::string_view line : lines) {
        detector.offer(line);
        for (const LogFormat other : logFormats()) {
          const bool claims = other->recognises(line, std::nullopt);
          if (other == format) {
            claimed = claimed || claims;
          } else {
            EXPECT_FALSE(claims) << other->name << " claims \"" << line << "\"";
          }
        }
      }
      EXPECT_TRUE(claimed);
      EXPECT_EQ(detector.decided(), format);

      TrafficHistory read;
      if (format->fixedColumn()) {
        for (const std::string_view line : lines) takeFixedColumnRecord(line, read);
      } else {
        const auto reader = format->makeReader(std::nullopt);
        for (const std::string_view line : lines) reader->readLine(line, read);
        reader->finish(read);
      }
      FormatSample counted;
      for (const auto& [key, day] : read.days()) {
        counted.dupes += day.dupes;
        counted.badPackets += day.badPackets;
        for (const auto& [tag, sums] : day.areas) {
          counted.received += sums.received;
          counted.sent += sums.sent;
        }
      }
      EXPECT_EQ(counted.received, sample.received);
      EXPECT_EQ(counted.sent, sample.sent);
      EXPECT_EQ(counted.dupes, sample.dupes);
      EXPECT_EQ(counted.badPackets, sample.badPackets);
    }
  }
}

// Line 8 names every format by its row's name, in any case, and with its
// stamp where the row takes one.
TEST(LogFormats, Line8NamesEachFormatByItsRow) {
  for (const LogFormat format : logFormats()) {
    SCOPED_TRACE(std::string(format->name));
    EXPECT_NE(logFormatNames().find(format->name), std::string::npos);
    EXPECT_EQ(formatWithStamp(format, std::nullopt), format->name);
    if (!format->stamp) continue;
    std::string why;
    const FormatStamp stamp = LogTimeFormat::parse("%d.%m.%Y %H:%M", why, format->stamp->needs);
    ASSERT_TRUE(stamp) << why;
    EXPECT_EQ(formatWithStamp(format, stamp), std::string(format->name) + ":%d.%m.%Y %H:%M");
  }
}

}  // namespace
}  // namespace torva
