#include "log/echo_area_table.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace torva {
namespace {

class EchoAreaTableTest : public ::testing::Test {
 protected:
  void load(std::string_view contents) {
    dir_.write("echo.lst", contents);
    warnings_.clear();
    RecordFile input(80);
    loadEchoAreaList(input, table_, warnings_);
    EXPECT_EQ(input.openMode(), RecordFile::OpenMode::kClosed);
  }
  std::string tag(int n) const {
    return std::string(table_.slot(SlotNumber(static_cast<std::uint64_t>(n))).tag.view());
  }
  std::string description(int n) const {
    return std::string(table_.slot(SlotNumber(static_cast<std::uint64_t>(n))).description.view());
  }
  std::string find(std::string_view t) const {
    return std::string(findEchoAreaSlot(table_, AreaTag(t)).text());
  }

  test::TempDir dir_;
  EchoAreaTable table_;
  Warnings warnings_;
};

std::string numberedLines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += "AREA." + std::to_string(i) + "\r\n";
  return lines;
}

TEST_F(EchoAreaTableTest, LoadsListIntoSlotsFromTwo) {
  load(test::crlf({"NET.DEV        Network development", "LOCAL.CHAT     Local chatter"}));
  EXPECT_EQ(tag(1), std::string(15, ' '));
  EXPECT_EQ(tag(2), "NET.DEV        ");
  EXPECT_EQ(description(2), "Network development" + std::string(21, ' '));
  EXPECT_EQ(tag(3), "LOCAL.CHAT     ");
  EXPECT_EQ(tag(4), std::string(15, ' '));
  EXPECT_EQ(find("NET.DEV"), "02");
  EXPECT_EQ(find("LOCAL.CHAT"), "03");
  EXPECT_EQ(find("OTHER"), "50");
  EXPECT_EQ(find(""), "01");
  EXPECT_EQ(table_.nextSlot.text(), "04");
}

TEST_F(EchoAreaTableTest, EmptyListLeavesEverySlotBlank) {
  load("");
  for (int n = 1; n <= 50; ++n) EXPECT_EQ(tag(n), std::string(15, ' ')) << n;
  EXPECT_EQ(find("NET.DEV"), "50");
}

TEST_F(EchoAreaTableTest, TakesAtMostFortyEightLines) {
  for (int count : {48, 49, 60}) {
    table_ = EchoAreaTable();
    load(numberedLines(count));
    EXPECT_EQ(tag(49), "AREA.48        ") << count;
    EXPECT_EQ(tag(50), std::string(15, ' ')) << count;
    EXPECT_EQ(find("AREA.49"), "50") << count;
    EXPECT_EQ(table_.nextSlot.text(), "50") << count;
  }
}

TEST_F(EchoAreaTableTest, OddLinesAreStoredAsTheyStand) {
  load(
      test::crlf({"TWICE          first", "", "TWICE          second", "NET.DEV Network",
                  "net.dev        lower case", std::string(80, 'a') + "SECOND.PART    described"}));
  EXPECT_EQ(find("TWICE"), "02");           // the first of a repeated tag
  EXPECT_EQ(tag(3), std::string(15, ' '));  // a blank line takes a slot
  EXPECT_EQ(tag(5), "NET.DEV Network");     // one space: all of it is the tag
  EXPECT_EQ(find("NET.DEV"), "50");
  EXPECT_EQ(find("net.dev"), "06");         // case matters
  EXPECT_EQ(tag(7), std::string(15, 'a'));  // an 81+ line fills two slots
  EXPECT_EQ(tag(8), "SECOND.PART    ");
  EXPECT_EQ(description(8).substr(0, 9), "described");
}

}  // namespace
}  // namespace torva
