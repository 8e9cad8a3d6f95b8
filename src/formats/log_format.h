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

#include "record/text_line_reader.h"
#include "traffic/traffic_line.h"

namespace torva {

// A format of the logs TORVA reads: its row in the table of formats
// (formats/log_formats.h). The fixed-column format is read record by record
// by the reading rules; every other format a whole line at a time.
struct LogFormatEntry;
using LogFormat = const LogFormatEntry*;

// How many lines of each kind a reader met: the kinds it counted from and the
// kinds it ignored, by a short name ("area line", "damaged JSON"), for the
// check report.
struct LineKinds {
  std::map<std::string, std::uint64_t, std::less<>> used;
  std::map<std::string, std::uint64_t, std::less<>> ignored;

  // The lines of `kind`, used or ignored.
  std::uint64_t count(std::string_view kind) const {
    for (const auto* map : {&used, &ignored}) {
      const auto found = map->find(kind);
      if (found != map->end()) return found->second;
    }
    return 0;
  }
};

// The reader of one foreign format over one log: it is given every whole line
// of the log in order (without its line end, any length) and keeps what it
// must between lines (a run's date, the exports of a run), handing each
// traffic line to `out` as soon as it is complete. finish() is called once,
// after the last line, for what a run still holds. The readers of the parts
// of a log, read side by side, are written on every line: each has cache
// lines of its own.
class alignas(64) LogFormatReader {
 public:
  virtual ~LogFormatReader() = default;
  virtual void readLine(std::string_view line, TrafficSink& out) = 0;
  // Hands every line `lines` gives to readLine(), in order, and returns how
  // many; a reader gives its own where its readLine() is to be inlined into
  // the loop (see readEachLine()).
  virtual std::uint64_t readLines(TextLineReader& lines, TrafficSink& out) {
    std::uint64_t count = 0;
    while (const auto line = lines.next()) {
      readLine(*line, out);
      ++count;
    }
    return count;
  }
  virtual void finish(TrafficSink& out) = 0;
  // Whether the reader holds nothing of the lines read so far that counts
  // for what follows: a new reader given the lines from here on hands over
  // what this one would. A read that starts at such a place, after a line,
  // counts exactly what a read from the start counts from there.
  virtual bool holdsNothing() const { return false; }
  const LineKinds& kinds() const { return kinds_; }

  // Whether every line is to be counted by its kind (the check report shows
  // them). Where not, a reader may turn away a line that can count nothing
  // before it is classified; the kinds that tell of hidden figures are
  // counted either way.
  void wantKinds(bool wanted) { kindsWanted_ = wanted; }
  bool kindsWanted() const { return kindsWanted_; }

  // A log is read in parts side by side where its reader allows: a reader of
  // the same format and settings, as it stands before the first line (none
  // where the format is read in one); and whether a part may start with
  // `line`: whether a fresh reader that reads it is left as a reader that had
  // read every line before it, once finish() has handed over what those left
  // (a run's start, a run's header, any line of a format that keeps nothing
  // between lines).
  virtual std::unique_ptr<LogFormatReader> fresh() const { return nullptr; }
  virtual bool startsAfresh(std::string_view /*line*/) const { return false; }

  // Adds what `later`, the reader of the part that follows this one's, met:
  // its kinds of line and its tags.
  void takeOver(const LogFormatReader& later) {
    for (const auto& [kind, count] : later.kinds_.used) kinds_.used[kind] += count;
    for (const auto& [kind, count] : later.kinds_.ignored) kinds_.ignored[kind] += count;
    longTags_.insert(later.longTags_.begin(), later.longTags_.end());
    lastLongTag_ = {};
  }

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
    if (tag.size() < kTagWidth || tag == lastLongTag_) return;
    const auto known = longTags_.find(tag);
    lastLongTag_ = known != longTags_.end() ? std::string_view(*known)
                                            : std::string_view(*longTags_.emplace(tag).first);
  }

  LineKinds kinds_;

 private:
  bool kindsWanted_ = true;
  std::set<std::string, std::less<>> longTags_;
  std::string_view lastLongTag_;  // the tag noted last, in longTags_
};

// LogFormatReader::readLines() of a reader of type `Reader`, its readLine()
// called without the table of virtual functions, so that the loop over the
// lines and the reader's test of the kind of each run as one.
template <class Reader>
std::uint64_t readEachLine(Reader& reader, TextLineReader& lines, TrafficSink& out) {
  return lines.readEach([&](std::string_view line) { reader.Reader::readLine(line, out); });
}
// The same for a reader that keeps lines where they lie in the line
// reader's buffer, given the call `beforeMoving` to make before their bytes
// move (see TextLineReader::readEach).
template <class Reader, class BeforeMoving>
std::uint64_t readEachLine(Reader& reader, TextLineReader& lines, TrafficSink& out,
                           BeforeMoving beforeMoving) {
  return lines.readEach([&](std::string_view line) { reader.Reader::readLine(line, out); },
                        beforeMoving);
}

}  // namespace torva
