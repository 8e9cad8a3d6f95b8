#include "log/echo_area_table.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace torva {

namespace {
const SlotNumber kLastLoadedSlotBound{"50"};
const SlotNumber kUnlistedSlot{"50"};
}  // namespace

const EchoArea& EchoAreaTable::slot(const SlotNumber& n) const {
  return slots_[slotIndex(n, "echo-area table") - 1];
}

void EchoAreaTable::store(const SlotNumber& n, std::string_view line) {
  EchoArea& area = slots_[slotIndex(n, "echo-area load") - 1];
  area.tag.assign(line.substr(0, kTagWidth));
  area.description.assign(line.substr(kTagWidth, kDescriptionWidth));
}

void EchoAreaTable::load(RecordFile& input) {
  input.name().assign(kEchoListFileName);
  input.openInput();
  nextSlot = SlotNumber("01");
  slots_[slotIndex(nextSlot, "echo-area load") - 1] = EchoArea{};  // slot 1 stays blank
  nextSlot.increment();
  input.readNext();
  while (!input.atEnd() && !(nextSlot == kLastLoadedSlotBound)) {
    store(nextSlot, input.recordView());
    nextSlot.increment();
    input.readNext();
  }
  input.close();
}

SlotNumber EchoAreaTable::find(const char* tag) const {
  // Fifteen bytes compare as two overlapping words of eight.
  const auto words = [](const char* text) {
    std::uint64_t head, tail;
    std::memcpy(&head, text, sizeof head);
    std::memcpy(&tail, text + kTagWidth - sizeof tail, sizeof tail);
    return std::pair(head, tail);
  };
  const auto wanted = words(tag);
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (words(slots_[i].tag.data()) == wanted) return SlotNumber(static_cast<std::uint64_t>(i + 1));
  }
  return kUnlistedSlot;
}

}  // namespace torva
