#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "base/line_io.h"
#include "base/warning.h"

namespace torva {

inline constexpr std::size_t kTagWidth = 15;
inline constexpr std::size_t kDescriptionWidth = 40;
inline constexpr std::size_t kInputRecordLength = 80;
static_assert(kTagWidth + kDescriptionWidth <= kInputRecordLength);

// Slots are numbered 1 to 50: slot 1 always blank, the lines of echo.lst in
// slots 2 to 49, slot 50 for the areas that are not listed.
inline constexpr std::size_t kSlotCount = 50;
inline constexpr std::size_t kUnlistedSlot = 50;

// Slot n checked against the bounds 1 to 50; outside them the run ends with
// error 153, `where` naming the access.
std::size_t checkedSlot(std::size_t n, const char* where);

using AreaTag = FixedText<kTagWidth>;

// One echo area as listed in echo.lst. A slot whose tag is all spaces is blank.
struct EchoArea {
  AreaTag tag;
  FixedText<kDescriptionWidth> description;
};

inline constexpr std::string_view kEchoListFileName = "echo.lst";

// The 50 numbered slots of the echo areas to report, in the order of
// echo.lst. Filled once, at the start of the run, and only read afterwards:
// the parts of the log pass share one table.
class EchoAreaTable {
 public:
  EchoAreaTable() { buildIndex(); }

  // Slot n, 1 to 50; another number ends the run with error 153.
  const EchoArea& slot(std::size_t n) const {
    return slots_[checkedSlot(n, "echo-area table") - 1];
  }

  // Fills the table from the records of echo.lst, read from `list` until its
  // end or until slot 49 is filled (the 49th line is then read but not
  // stored); blank lines take a slot like any other line. Lines that are
  // almost surely mistakes (a tag listed twice, a tag with a space in it,
  // areas past the 48th) are added to `warnings`.
  void load(RecordSource& list, Warnings& warnings);

  // The first slot whose tag equals `tag` in all 15 characters, else 50.
  std::size_t findEchoAreaSlot(const char* tag) const;
  std::size_t findEchoAreaSlot(const AreaTag& tag) const { return findEchoAreaSlot(tag.data()); }

 private:
  // Stores `line` in slot n; returns whether its tag has a space in it, which
  // is warned about when `warnOfSpace`.
  bool store(std::size_t n, std::string_view line, Warnings& warnings, bool warnOfSpace);
  // Fills index_ from the slots as they stand.
  void buildIndex();

  std::array<EchoArea, kSlotCount> slots_{};
  // The slots by a hash of their tag, built once the slots are filled: the
  // number of the first slot with each tag, 0 where none is, in a table of
  // twice the slots and more, so that a lookup looks at one or two places
  // whatever the number of slots.
  static constexpr std::size_t kIndexSize = 128;
  std::array<std::uint8_t, kIndexSize> index_{};
};

// Whether `warning` is the one load() gives of tags with a space in them,
// which a log whose area names hold spaces makes no mistake.
bool isSpacedTagWarning(const Warning& warning);

// The name the run driver uses.
inline void loadEchoAreaList(RecordSource& list, EchoAreaTable& table, Warnings& warnings) {
  table.load(list, warnings);
}

}  // namespace torva
