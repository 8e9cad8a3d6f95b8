/*
 * Turns echo.lst into a table of numbered slots and maps a tag back to its slot. load() passes
 * each record to store(), which cuts it by column and only warns about doubtful lines, still
 * keeping them. find() searches what load() left behind, so a tag looked up earlier gets no listed
 * slot.
 */
#include "log/echo_area_table.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace torva {

namespace {
const SlotNumber kLastLoadedSlotBound{"50"};
const SlotNumber kUnlistedSlot{"50"};

// The line of echo.lst that slot n holds.
int lineOfSlot(std::size_t n) { return static_cast<int>(n) - 1; }

std::string trimmedTag(const AreaTag& tag) {
  std::string text(tag.view());
  // For an all-space tag the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

const EchoArea& EchoAreaTable::slot(const SlotNumber& n) const {
  return slots_[slotIndex(n, "echo-area table") - 1];
}

void EchoAreaTable::store(const SlotNumber& n, std::string_view line, Warnings& warnings) {
  const std::size_t index = slotIndex(n, "echo-area load");
  EchoArea& area = slots_[index - 1];
  area.tag.assign(line.substr(0, kTagWidth));
  // substr throws if the line is shorter than 15 characters.
  area.description.assign(line.substr(kTagWidth, kDescriptionWidth));
  // The blank row has already overwritten its slot; leaving here keeps blank tags out of the
  // duplicate check.
  if (area.tag.isBlank()) return;

  const std::string tag = trimmedTag(area.tag);
  const int at = lineOfSlot(index);
  if (tag.find(' ') != std::string::npos) {
    warnings.push_back({std::string(kEchoListFileName), at,
                        "the tag \"" + tag +
                            "\" has a space in it, so no log line can match it: the tag is "
                            "columns 1 to 15 and the description starts in column 16"});
  }
  for (std::size_t earlier = 1; earlier < index; ++earlier) {
    if (slots_[earlier - 1].tag == area.tag) {
      warnings.push_back({std::string(kEchoListFileName), at,
                          "the tag " + tag + " is listed on line " +
                              std::to_string(lineOfSlot(earlier)) +
                              " already; only that row counts its traffic"});
      break;
    }
  }
}

void EchoAreaTable::load(RecordFile& input, Warnings& warnings) {
  input.openInput(kEchoListFileName, "echo.lst");
  nextSlot = SlotNumber("01");
  slots_[slotIndex(nextSlot, "echo-area load") - 1] = EchoArea{};  // slot 1 stays blank
  nextSlot.increment();
  input.readNext();
  while (!input.atEnd() && !(nextSlot == kLastLoadedSlotBound)) {
    store(nextSlot, input.recordView(), warnings);
    nextSlot.increment();
    input.readNext();
  }
  // The 49th line has been read but is not stored; a blank one loses nothing.
  if (!input.atEnd() && input.recordView().find_first_not_of(' ') != std::string_view::npos) {
    warnings.push_back({std::string(kEchoListFileName), lineOfSlot(kSlotCount),
                        "the bulletin lists at most 48 areas; this line and those after it "
                        "are not used"});
  }
  input.close();
}

SlotNumber EchoAreaTable::find(const char* tag) const {
  // Fifteen bytes compare as two overlapping words of eight.
  const auto words = [](const char* text) {
    std::uint64_t head, tail;
    std::memcpy(&head, text, sizeof head);
    // The tail starts at byte 15 - 8 = 7, so byte 7 is in both words and nothing past byte 14 is
    // read.
    std::memcpy(&tail, text + kTagWidth - sizeof tail, sizeof tail);
    return std::pair(head, tail);
  };
  const auto wanted = words(tag);
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    // The lowest matching slot wins, which is why a repeated tag's later row gets no traffic.
    if (words(slots_[i].tag.data()) == wanted) return SlotNumber(static_cast<std::uint64_t>(i + 1));
  }
  return kUnlistedSlot;
}

}  // namespace torva
