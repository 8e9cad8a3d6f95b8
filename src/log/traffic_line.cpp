/*
 * Adds one traffic line, whatever its format, to the tally. Lines of another month are dropped
 * first; the rest count for the month and, if the day matches, for today. Times are overwritten by
 * each counted line, so lines must come in log order for the last one to stand.
 */
#include "log/traffic_line.h"

namespace torva {
namespace {

constexpr AreaTag kDupesAreaTag{"DUPES"};

}  // namespace

void countTraffic(const TrafficLine& line, const ReportDate& date, const EchoAreaTable& table,
                  ActivityTally& tally) {
  if (!ofThisMonth(line, date)) return;
  const bool today = line.day.view() == date.day.text();
  // A bad packet ends here, so any tag or counts on the same line are not looked at.
  if (line.badPacket) {
    ++tally.badPacketsMonth;
    if (today) ++tally.badPacketsToday;
    return;
  }
  // Blank, a fixed-column line's tag finds slot 1 (always blank), as it
  // always has.
  const bool noArea = line.year && line.tag.isBlank();
  AreaCounts& area = tally.area(noArea ? kUnlistedSlot : table.findEchoAreaSlot(line.tag));
  // A DUPES line adds nothing to received or sent, but its duplicates are still counted below.
  if (!(line.tag == kDupesAreaTag)) {
    if (line.received > 0) {
      if (today) {
        tally.receivedToday += line.received;
        area.receivedToday += line.received;
        tally.lastReceivedTime = line.time;
        tally.receivedTimeSet = true;
      }
      area.receivedMonth += line.received;
      tally.receivedMonth += line.received;
    }
    if (line.sent > 0) {
      if (today) {
        tally.sentToday += line.sent;
        area.sentToday += line.sent;
        tally.lastSentTime = line.time;
        tally.sentTimeSet = true;
      }
      area.sentMonth += line.sent;
      tally.sentMonth += line.sent;
    }
  }
  if (line.dupes > 0) {
    tally.dupesMonth += line.dupes;
    if (today) tally.dupesToday += line.dupes;
  }
}

}  // namespace torva
