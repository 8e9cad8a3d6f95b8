#include "record/line_start.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "record/line_decoder.h"
#include "record/read_each_line.h"

namespace torva {
namespace {

constexpr std::size_t kWindow = 16 * 1024;
// How far before a window its bytes are read, for the run of NULs that tells
// whether a line end in it is data.
constexpr std::size_t kLookBehind = 4 * 1024;

}  // namespace

// Searched back window by window; in each, the line starts are found as
// the reader finds them, from the first on, and the last is taken. A line
// end that is the last byte before `to` ends a line whatever follows it: a
// CR's LF, read later, is skipped by the reading rules.
std::optional<std::uint64_t> lastLineStart(const RecordReader& file, std::uint64_t from,
                                           std::uint64_t to) {
  std::vector<char> window(kLookBehind + kWindow + 1);
  for (std::uint64_t end = to; end > from;) {
    const std::uint64_t begin = end - std::min<std::uint64_t>(kWindow, end - from);
    const std::uint64_t readFrom = std::max(from, begin > kLookBehind ? begin - kLookBehind : 0);
    // A window before the last holds the byte after it, which tells a line
    // end at its own last byte.
    const std::uint64_t readTo = std::min(end + 1, to);
    const std::size_t got =
        file.readAt(readFrom, {window.data(), static_cast<std::size_t>(readTo - readFrom)});
    const std::string_view bytes(window.data(), got);
    const bool lineStart = readFrom == from;
    if (end == to && got == to - readFrom) {
      const char last = bytes.back();
      if ((last == '\r' || last == '\n') &&
          LineDecoder::lineStartAfter(std::string(bytes) + "x", got - 1, lineStart) == got) {
        return to;
      }
    }
    std::optional<std::size_t> found;
    for (std::size_t at = static_cast<std::size_t>(begin - readFrom);;) {
      const std::optional<std::size_t> next = LineDecoder::lineStartAfter(bytes, at, lineStart);
      if (!next) break;
      found = next;
      at = *next;
    }
    if (found && readFrom + *found > begin) return readFrom + *found;
    end = begin;
  }
  return std::nullopt;
}

// The reading rules themselves tell: a reader of the part reads it to its end.
bool holdsDataEnd(const RecordReader& file, std::uint64_t from, std::uint64_t to) {
  if (to <= from) return false;
  RecordReader part(file.files(), file.recordLength());
  part.openPart(file, FilePart{from, to});
  part.readEachLine([](std::string_view) {});
  const bool ended = part.endedAtCtrlZ();
  part.close();
  return ended;
}

}  // namespace torva
