#include "traffic/echo_area_table.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/run_error.h"

namespace torva {
namespace {

// The slot the load stops at: slot 50 is never loaded.
constexpr std::size_t kLastLoadedSlotBound = 50;

// The warning of a tag with a space: its start, the tag, the rest.
constexpr std::string_view kSpacedTagStart = "the tag \"";
constexpr std::string_view kSpacedTagRest =
    "\" has a space in it, so no log line can match it: the tag is columns 1 to 15 and the "
    "description starts in column 16";

// The line of echo.lst that slot n holds.
int lineOfSlot(std::size_t n) { return static_cast<int>(n) - 1; }

}  // namespace

std::size_t checkedSlot(std::size_t n, const char* where) {
  if (n < 1 || n > kSlotCount) {
    throw RunError(error::kSubscriptRange,
                   "slot number " + std::to_string(n) + " out of range in " + where);
  }
  return n;
}

bool EchoAreaTable::store(std::size_t n, std::string_view line, Warnings& warnings,
                          bool warnOfSpace) {
  EchoArea& area = slots_[checkedSlot(n, "echo-area load") - 1];
  area.tag.assign(line.substr(0, kTagWidth));
  area.description.assign(line.substr(kTagWidth, kDescriptionWidth));
  if (area.tag.isBlank()) return false;

  const std::string tag(trimmedRight(area.tag.view()));
  const int at = lineOfSlot(n);
  const bool spaced = tag.find(' ') != std::string::npos;
  if (spaced && warnOfSpace) {
    warnings.push_back({std::string(kEchoListFileName), at,
                        std::string(kSpacedTagStart) + tag + std::string(kSpacedTagRest)});
  }
  for (std::size_t earlier = 1; earlier < n; ++earlier) {
    if (slots_[earlier - 1].tag == area.tag) {
      warnings.push_back({std::string(kEchoListFileName), at,
                          "the tag " + tag + " is listed on line " +
                              std::to_string(lineOfSlot(earlier)) +
                              " already; only that row counts its traffic"});
      break;
    }
  }
  return spaced;
}

bool isSpacedTagWarning(const Warning& warning) {
  return warning.file == kEchoListFileName && warning.text.starts_with(kSpacedTagStart) &&
         warning.text.find(kSpacedTagRest) != std::string::npos;
}

void EchoAreaTable::load(RecordSource& list, Warnings& warnings) {
  slots_[0] = EchoArea{};  // slot 1 stays blank
  // Tags with a space mostly come of one layout for the whole list (one space
  // or a tab's worth between tag and description): the first is warned
  // about, the others counted in its warning.
  std::optional<std::size_t> firstSpaced;
  int moreSpaced = 0;
  int lastSpaced = 0;
  std::size_t next = 2;
  std::string_view line = list.readNext();
  while (!list.atEnd() && next != kLastLoadedSlotBound) {
    const std::size_t warned = warnings.size();
    if (store(next, line, warnings, /*warnOfSpace=*/!firstSpaced)) {
      if (!firstSpaced) {
        firstSpaced = warned;
      } else {
        ++moreSpaced;
        lastSpaced = lineOfSlot(next);
      }
    }
    ++next;
    line = list.readNext();
  }
  if (moreSpaced > 0) {
    warnings[*firstSpaced].text +=
        "; so have the tags of " + std::to_string(moreSpaced) +
        (moreSpaced == 1 ? " more line, line " : " more lines, the last on line ") +
        std::to_string(lastSpaced);
  }
  // The 49th line has been read but is not stored; a blank one loses nothing.
  if (!list.atEnd() && line.find_first_not_of(' ') != std::string_view::npos) {
    warnings.push_back({std::string(kEchoListFileName), lineOfSlot(kSlotCount),
                        "the bulletin lists at most 48 areas; this line and those after it "
                        "are not used"});
  }
  buildIndex();
}

namespace {

// Fifteen bytes as two overlapping words of eight.
std::pair<std::uint64_t, std::uint64_t> wordsOf(const char* tag) {
  std::uint64_t head, tail;
  std::memcpy(&head, tag, sizeof head);
  std::memcpy(&tail, tag + kTagWidth - sizeof tail, sizeof tail);
  return {head, tail};
}

std::size_t bucketOf(const std::pair<std::uint64_t, std::uint64_t>& words, std::size_t size) {
  const std::uint64_t mixed =
      words.first * 0x9E3779B97F4A7C15u ^ words.second * 0xC2B2AE3D27D4EB4Fu;
  return static_cast<std::size_t>(mixed >> 40) & (size - 1);
}

}  // namespace

void EchoAreaTable::buildIndex() {
  index_.fill(0);
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const auto words = wordsOf(slots_[i].tag.data());
    std::size_t at = bucketOf(words, kIndexSize);
    // A tag already indexed keeps its first slot.
    while (index_[at] != 0 && wordsOf(slots_[index_[at] - 1].tag.data()) != words) {
      at = (at + 1) & (kIndexSize - 1);
    }
    if (index_[at] == 0) index_[at] = static_cast<std::uint8_t>(i + 1);
  }
}

std::size_t EchoAreaTable::findEchoAreaSlot(const char* tag) const {
  const auto wanted = wordsOf(tag);
  for (std::size_t at = bucketOf(wanted, kIndexSize); index_[at] != 0;
       at = (at + 1) & (kIndexSize - 1)) {
    if (wordsOf(slots_[index_[at] - 1].tag.data()) == wanted) return index_[at];
  }
  return kUnlistedSlot;
}

}  // namespace torva
