#include "traffic/echo_area_table.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/run_error.h"
#include "test_support.h"

namespace torva {
namespace {

// An echo.lst as a table of lines, one record each.
class EchoAreaTableTest : public ::testing::Test {
 protected:
  void load(std::vector<std::string> lines) {
    test::LineSource list(std::move(lines));
    warnings_.clear();
    table_ = EchoAreaTable();
    loadEchoAreaList(list, table_, warnings_);
  }
  std::string tag(std::size_t n) const { return std::string(table_.slot(n).tag.view()); }
  std::string description(std::size_t n) const {
    return std::string(table_.slot(n).description.view());
  }
  std::size_t find(std::string_view t) const { return table_.findEchoAreaSlot(AreaTag(t)); }

  EchoAreaTable table_;
  Warnings warnings_;
};

std::vector<std::string> numberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("AREA." + std::to_string(i));
  return lines;
}

TEST_F(EchoAreaTableTest, LoadsListIntoSlotsFromTwo) {
  load({"NET.DEV        Network development", "LOCAL.CHAT     Local chatter"});
  EXPECT_EQ(tag(1), std::string(15, ' '));
  EXPECT_EQ(tag(2), "NET.DEV        ");
  EXPECT_EQ(description(2), "Network development" + std::string(21, ' '));
  EXPECT_EQ(tag(3), "LOCAL.CHAT     ");
  EXPECT_EQ(tag(4), std::string(15, ' '));
  EXPECT_EQ(find("NET.DEV"), 2u);
  EXPECT_EQ(find("LOCAL.CHAT"), 3u);
  EXPECT_EQ(find("OTHER"), 50u);
  EXPECT_EQ(find(""), 1u);
}

TEST_F(EchoAreaTableTest, EmptyListLeavesEverySlotBlank) {
  load({});
  for (std::size_t n = 1; n <= 50; ++n) EXPECT_EQ(tag(n), std::string(15, ' ')) << n;
  EXPECT_EQ(find("NET.DEV"), 50u);
}

// The load reads up to the 49th line and stores 48: a source that ended
// there or later reads the same.
TEST_F(EchoAreaTableTest, TakesAtMostFortyEightLines) {
  for (int count : {48, 49, 60}) {
    SCOPED_TRACE(count);
    load(numberedLines(count));
    EXPECT_EQ(tag(49), "AREA.48        ");
    EXPECT_EQ(tag(50), std::string(15, ' '));
    EXPECT_EQ(find("AREA.49"), 50u);
  }
}

TEST_F(EchoAreaTableTest, OddLinesAreStoredAsTheyStand) {
  load({"TWICE          first", "", "TWICE          second", "NET.DEV Network",
        "net.dev        lower case"});
  EXPECT_EQ(find("TWICE"), 2u);             // the first of a repeated tag
  EXPECT_EQ(tag(3), std::string(15, ' '));  // a blank line takes a slot
  EXPECT_EQ(tag(5), "NET.DEV Network");     // one space: all of it is the tag
  EXPECT_EQ(find("NET.DEV"), 50u);
  EXPECT_EQ(find("net.dev"), 6u);  // case matters
}

// A list laid out with one space between tag and description gives one
// warning, about its first line, that counts the others; a tag listed twice
// is still warned about on its own line.
// The lookup by hash gives what a search slot by slot gives: the first slot
// whose tag is equal in all 15 characters, else 50; a blank tag finds slot 1.
TEST_F(EchoAreaTableTest, LookupIsTheFirstEqualSlotOfAFullList) {
  std::vector<std::string> lines;
  for (int i = 0; i < 48; ++i) {
    // Tags that differ in one character at either end, repeats, blank lines.
    std::string tag = i % 7 == 3 ? "" : "AREA.TAG." + std::to_string(i % 20);
    if (i % 5 == 1) tag = std::to_string(i % 3) + ".AREA.TAG.LONG";
    lines.push_back(tag);
  }
  lines.push_back("PAST.THE.LAST");
  load(lines);
  std::vector<std::string> wanted = {"", "PAST.THE.LAST", "AREA.TAG.", "A.AREA.TAG.LONG",
                                     "0.AREA.TAG.LONGER"};
  for (const std::string& line : lines) wanted.push_back(line);
  for (const std::string& want : wanted) {
    std::size_t expected = kUnlistedSlot;
    for (std::size_t n = 1; n <= kSlotCount; ++n) {
      if (table_.slot(n).tag == AreaTag(want)) {
        expected = n;
        break;
      }
    }
    EXPECT_EQ(find(want), expected) << '"' << want << '"';
  }
  EXPECT_EQ(find(""), 1u);
  EXPECT_EQ(find("PAST.THE.LAST"), 50u);
}

TEST_F(EchoAreaTableTest, TagsWithASpaceAreWarnedAboutOnce) {
  const std::string first =
      "echo.lst: line 2: the tag \"NET.DEV Network\" has a space in it, so no log line can "
      "match it: the tag is columns 1 to 15 and the description starts in column 16";
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
  } cases[] = {
      {"one", {"GOOD.TAG       fine", "NET.DEV Network development"}, {first}},
      {"two",
       {"GOOD.TAG       fine", "NET.DEV Network development", "ADS For sale"},
       {first + "; so have the tags of 1 more line, line 3"}},
      {"four and a tag listed twice",
       {"GOOD.TAG       fine", "NET.DEV Network development", "ADS For sale", "",
        "GOOD.TAG       again", "FILES New files", "LOCAL Local chat"},
       {first + "; so have the tags of 3 more lines, the last on line 7",
        "echo.lst: line 5: the tag GOOD.TAG is listed on line 1 already; only that row counts "
        "its traffic"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.lines);
    std::vector<std::string> described;
    for (const Warning& warning : warnings_) described.push_back(warning.describe());
    EXPECT_EQ(described, c.warnings);
  }
}

TEST(EchoAreaSlots, OneToFiftyOnly) {
  EchoAreaTable table;
  EXPECT_NO_THROW(table.slot(1));
  EXPECT_NO_THROW(table.slot(50));
  for (std::size_t bad : {std::size_t{0}, std::size_t{51}}) {
    const std::optional<RunError> failure = test::runErrorOf([&] { table.slot(bad); });
    ASSERT_TRUE(failure) << bad << " was accepted";
    EXPECT_EQ(failure->number(), error::kSubscriptRange) << bad;
    EXPECT_NE(failure->where().find(std::to_string(bad)), std::string::npos);
  }
}

}  // namespace
}  // namespace torva
