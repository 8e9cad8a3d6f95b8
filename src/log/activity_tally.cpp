/*
 * Merges the tallies of two stretches of one log: the counters add up in either order, but the
 * last times depend on which stretch comes later.
 */
#include "log/activity_tally.h"

namespace torva {

void ActivityTally::addFollowing(const ActivityTally& later) {
  sentToday += later.sentToday;
  receivedToday += later.receivedToday;
  sentMonth += later.sentMonth;
  receivedMonth += later.receivedMonth;
  dupesMonth += later.dupesMonth;
  dupesToday += later.dupesToday;
  badPacketsMonth += later.badPacketsMonth;
  badPacketsToday += later.badPacketsToday;
  // The flag decides, not the text: a later tally that set no time must leave the one already
  // found.
  if (later.receivedTimeSet) {
    lastReceivedTime = later.lastReceivedTime;
    receivedTimeSet = true;
  }
  if (later.sentTimeSet) {
    lastSentTime = later.lastSentTime;
    sentTimeSet = true;
  }
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    areas_[i].receivedToday += later.areas_[i].receivedToday;
    areas_[i].receivedMonth += later.areas_[i].receivedMonth;
    areas_[i].sentToday += later.areas_[i].sentToday;
    areas_[i].sentMonth += later.areas_[i].sentMonth;
  }
}

}  // namespace torva
