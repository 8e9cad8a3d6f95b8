#include "formats/log_formats.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_support.h"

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
  for (const LogFormatEntry& entry : logFormats()) {
    SCOPED_TRACE(std::string(entry.name));
    const std::string section = readmeSection(entry.name);
    ASSERT_FALSE(section.empty());
    EXPECT_NE(section.find("Not given: " + cannotGiveText(entry) + "."), std::string::npos)
        << section;
  }
}

}  // namespace
}  // namespace torva
