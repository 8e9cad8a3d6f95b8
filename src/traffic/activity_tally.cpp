/*
 * Joins the tallies of two successive stretches of the log into one, the later added to the
 * earlier; counts would come out alike in either order, but the times would not.
 */
#include "traffic/activity_tally.h"

#include "base/count_sum.h"

namespace torva {

void ActivityTally::addFollowing(const ActivityTally& later) {
  addCount(sentToday, later.sentToday);
  addCount(receivedToday, later.receivedToday);
  addCount(sentMonth, later.sentMonth);
  addCount(receivedMonth, later.receivedMonth);
  addCount(dupesMonth, later.dupesMonth);
  addCount(dupesToday, later.dupesToday);
  addCount(badPacketsMonth, later.badPacketsMonth);
  addCount(badPacketsToday, later.badPacketsToday);
  // The flag decides, not the text: a blank time that was set still replaces the earlier one.
  if (later.receivedTimeSet) {
    lastReceivedTime = later.lastReceivedTime;
    receivedTimeSet = true;
  }
  if (later.sentTimeSet) {
    lastSentTime = later.lastSentTime;
    sentTimeSet = true;
  }
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    addCount(areas_[i].receivedToday, later.areas_[i].receivedToday);
    addCount(areas_[i].receivedMonth, later.areas_[i].receivedMonth);
    addCount(areas_[i].sentToday, later.areas_[i].sentToday);
    addCount(areas_[i].sentMonth, later.areas_[i].sentMonth);
  }
}

}  // namespace torva
