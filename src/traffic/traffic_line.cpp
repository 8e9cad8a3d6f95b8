/*
 * Adds one traffic line to the tally, dropping it unless it is of the report's month; what counts
 * for today also counts for the month. Lines must come in log order, as each later one of today
 * replaces the last received or sent time.
 */
#include "traffic/traffic_line.h"

#include "base/count_sum.h"

namespace torva {
namespace {

constexpr AreaTag kDupesAreaTag{"DUPES"};

}  // namespace

void countTraffic(const TrafficLine& line, const ReportDate& date, const EchoAreaTable& table,
                  ActivityTally& tally) {
  if (!ofThisMonth(line, date)) return;
  const bool today = line.day.view() == date.day.text();
  if (line.badPacket) {
    addCount(tally.badPacketsMonth, 1);
    if (today) addCount(tally.badPacketsToday, 1);
    return;
  }
  // Blank, a fixed-column line's tag finds slot 1 (always blank), as it
  // always has.
  const bool noArea = line.year && line.tag.isBlank();
  AreaCounts& area = tally.area(noArea ? kUnlistedSlot : table.findEchoAreaSlot(line.tag));
  if (!(line.tag == kDupesAreaTag)) {
    if (line.received > 0) {
      if (today) {
        addCount(tally.receivedToday, line.received);
        addCount(area.receivedToday, line.received);
        tally.lastReceivedTime = line.time;
        // Kept apart from the time, which may itself be blank.
        tally.receivedTimeSet = true;
      }
      addCount(area.receivedMonth, line.received);
      addCount(tally.receivedMonth, line.received);
    }
    if (line.sent > 0) {
      if (today) {
        addCount(tally.sentToday, line.sent);
        addCount(area.sentToday, line.sent);
        tally.lastSentTime = line.time;
        tally.sentTimeSet = true;
      }
      addCount(area.sentMonth, line.sent);
      addCount(tally.sentMonth, line.sent);
    }
  }
  // Outside the tag test, so duplicates count under any tag: 3 on a line of today add 3 to both
  // sums, on an earlier day only to the month's.
  if (line.dupes > 0) {
    addCount(tally.dupesMonth, line.dupes);
    if (today) addCount(tally.dupesToday, line.dupes);
  }
}

}  // namespace torva
