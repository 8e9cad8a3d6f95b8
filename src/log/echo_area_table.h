#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/decimal_field.h"
#include "base/fixed_text.h"
#include "base/warning.h"
#include "record/record_file.h"

namespace torva {

inline constexpr std::size_t kTagWidth = 15;
inline constexpr std::size_t kDescriptionWidth = 40;
inline constexpr std::size_t kInputRecordLength = 80;
static_assert(kTagWidth + kDescriptionWidth <= kInputRecordLength);

using AreaTag = FixedText<kTagWidth>;

// One echo area as listed in echo.lst. A slot whose tag is all spaces is blank.
struct EchoArea {
  AreaTag tag;
  FixedText<kDescriptionWidth> description;
};

inline constexpr std::string_view kEchoListFileName = "echo.lst";

// The 50 numbered slots of the echo areas to report, in the order of
// echo.lst. Slot 1 is always blank, the list's lines fill slots 2 to 49 and
// slot 50, never loaded, takes the traffic of areas that are not listed.
class EchoAreaTable {
 public:
  // Slot n, 1 to 50; another number ends the run with error 153.
  const EchoArea& slot(const SlotNumber& n) const;

  // Fills the table from echo.lst, read through `input` (closed before and
  // after). Stops at the end of the file or once slot 49 is filled; blank
  // lines take a slot like any other line. Lines that are almost surely
  // mistakes (a tag listed twice, a tag with a space in it, areas past the
  // 48th) are added to `warnings`.
  void load(RecordFile& input, Warnings& warnings);

  // The first slot whose tag equals `tag` in all 15 characters, else 50.
  SlotNumber find(const char* tag) const;
  SlotNumber find(const AreaTag& tag) const { return find(tag.data()); }

  SlotNumber nextSlot{"01"};
  SlotNumber currentSlot{"01"};

 private:
  void store(const SlotNumber& n, std::string_view line, Warnings& warnings);

  std::array<EchoArea, kSlotCount> slots_{};
};

// The names the run driver uses.
inline void loadEchoAreaList(RecordFile& input, EchoAreaTable& table, Warnings& warnings) {
  table.load(input, warnings);
}
inline SlotNumber findEchoAreaSlot(const EchoAreaTable& table, const AreaTag& tag) {
  return table.find(tag);
}

}  // namespace torva
