#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/traffic_line.h"

namespace torva {

// The tossers whose logs TORVA reads. kSquish is the fixed-column format,
// read record by record by the reading rules; every other format is read a
// whole line at a time.
enum class LogFormat { kSquish, kCrashMail, kSbbsEcho, kHpt, kFmail, kEnigma, kMystic };

// Where a format's reader hands the traffic it completes, in log order.
class TrafficSink {
 public:
  virtual ~TrafficSink() = default;
  virtual void take(const TrafficLine& line) = 0;
};

// How many lines of each kind a reader met: the kinds it counted from and the
// kinds it ignored, by a short name ("area line", "damaged JSON"), for the
// check report.
struct LineKinds {
  std::map<std::string, std::uint64_t, std::less<>> used;
  std::map<std::string, std::uint64_t, std::less<>> ignored;

  void use(std::string_view kind) { ++at(used, kind); }
  void ignore(std::string_view kind) { ++at(ignored, kind); }

 private:
  static std::uint64_t& at(std::map<std::string, std::uint64_t, std::less<>>& kinds,
                           std::string_view kind) {
    auto found = kinds.find(kind);
    if (found == kinds.end()) found = kinds.emplace(std::string(kind), 0).first;
    return found->second;
  }
};

// The reader of one foreign format over one log: it is given every whole line
// of the log in order (without its line end, any length) and keeps what it
// must between lines (a run's date, the exports of a run), handing each
// traffic line to `out` as soon as it is complete. finish() is called once,
// after the last line, for what a run still holds.
class LogFormatReader {
 public:
  virtual ~LogFormatReader() = default;
  virtual void readLine(std::string_view line, TrafficSink& out) = 0;
  virtual void finish(TrafficSink& out) = 0;
  // Whether the reader holds nothing of the lines read so far that counts
  // for what follows: a new reader given the lines from here on hands over
  // what this one would. A read that starts at such a place, after a line,
  // counts exactly what a read from the start counts from there.
  virtual bool holdsNothing() const { return false; }
  const LineKinds& kinds() const { return kinds_; }

  // The tags of the log of 15 characters or more that share their first 15
  // with another tag of the log, in pairs: the bulletins count them as one.
  // Only the tags the reader noted are known.
  std::vector<std::pair<std::string, std::string>> tagsSharingTheirStart() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string* previous = nullptr;
    for (const std::string& tag : longTags_) {
      if (previous != nullptr && previous->compare(0, kTagWidth, tag, 0, kTagWidth) == 0) {
        pairs.emplace_back(*previous, tag);
      }
      previous = &tag;
    }
    return pairs;
  }

 protected:
  // Notes a tag as the tosser wrote it, whole.
  void noteTag(std::string_view tag) {
    if (tag.size() >= kTagWidth && longTags_.find(tag) == longTags_.end()) {
      longTags_.emplace(tag);
    }
  }

  LineKinds kinds_;

 private:
  std::set<std::string, std::less<>> longTags_;
};

}  // namespace torva
