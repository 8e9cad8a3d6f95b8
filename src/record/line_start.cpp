#include "record/line_start.h"

#include <algorithm>
#include <vector>

namespace torva {
namespace {

constexpr std::size_t kWindow = 16 * 1024;
constexpr char kCtrlZ = '\x1a';

// The NULs right before `at`, however far back they go.
std::uint64_t nulsBefore(const RecordReader& file, std::uint64_t at) {
  std::uint64_t count = 0;
  char byte = 0;
  while (at > count && file.readAt(at - count - 1, {&byte, 1}) == 1 && byte == '\0') ++count;
  return count;
}

}  // namespace

std::optional<std::uint64_t> lastLineStart(const RecordReader& file, std::uint64_t from,
                                           std::uint64_t to) {
  std::vector<char> window(kWindow);
  // Searched back window by window: the CRs of [from, to - 1].
  std::uint64_t end = to;
  while (end > from) {
    const std::uint64_t begin = end - std::min<std::uint64_t>(kWindow, end - from);
    const std::size_t got =
        file.readAt(begin, {window.data(), static_cast<std::size_t>(end - begin)});
    for (std::size_t i = got; i-- > 0;) {
      // A CR, or an LF, that no NUL makes data ends a line; after a CR LF the
      // LF is met first, so the place is after both.
      if ((window[i] == '\r' || window[i] == '\n') && nulsBefore(file, begin + i) % 2 == 0) {
        return begin + i + 1;
      }
    }
    end = begin;
  }
  return std::nullopt;
}

bool holdsDataEnd(const RecordReader& file, std::uint64_t from, std::uint64_t to) {
  std::vector<char> window(kWindow);
  bool escaped = false;
  for (std::uint64_t at = from; at < to;) {
    const std::size_t got = file.readAt(
        at, {window.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, to - at))});
    if (got == 0) return false;
    for (std::size_t i = 0; i < got; ++i) {
      if (escaped) {
        escaped = false;
      } else if (window[i] == '\0') {
        escaped = true;
      } else if (window[i] == kCtrlZ) {
        return true;
      }
    }
    at += got;
  }
  return false;
}

}  // namespace torva
