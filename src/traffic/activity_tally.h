#pragma once

#include <array>
#include <cstdint>

#include "base/fixed_text.h"
#include "traffic/echo_area_table.h"

namespace torva {

using LogTime = FixedText<8>;

// The four counters of one slot of the echo-area table.
struct AreaCounts {
  std::uint64_t receivedToday = 0;
  std::uint64_t receivedMonth = 0;
  std::uint64_t sentToday = 0;
  std::uint64_t sentMonth = 0;
};

// Everything one run gathers from the tosser log: eight totals, the times of
// the last mail received and sent today, and the counters of every slot. The
// counters are exact up to kCountCeiling, where they stay: neither a log that
// holds years of the same month nor counts too large to hold make them wrap.
struct ActivityTally {
  std::uint64_t sentToday = 0;
  std::uint64_t receivedToday = 0;
  std::uint64_t sentMonth = 0;
  std::uint64_t receivedMonth = 0;
  std::uint64_t dupesMonth = 0;
  std::uint64_t dupesToday = 0;
  std::uint64_t badPacketsMonth = 0;
  std::uint64_t badPacketsToday = 0;
  LogTime lastReceivedTime;  // blank until a line counts as received today
  LogTime lastSentTime;      // blank until a line counts as sent today
  // Whether a line has set the time; a line's time may itself be blank.
  bool receivedTimeSet = false;
  bool sentTimeSet = false;

  // Adds the tally of the lines that follow, in the log, those of this one:
  // counts add up, and a time the later lines set is the last one.
  void addFollowing(const ActivityTally& later);

  // The counters of slot n, 1 to 50; another number ends the run with 153.
  AreaCounts& area(std::size_t n) { return areas_[checkedSlot(n, "area counts") - 1]; }
  const AreaCounts& area(std::size_t n) const { return areas_[checkedSlot(n, "area counts") - 1]; }

 private:
  std::array<AreaCounts, kSlotCount> areas_{};
};

}  // namespace torva
