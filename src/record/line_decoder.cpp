#include "record/line_decoder.h"

#include <algorithm>

#include "record/ordinary_lines.h"

namespace torva {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kTab = '\t';
constexpr char kCtrlZ = '\x1a';
constexpr char kNul = '\0';
constexpr std::size_t kTabStop = 8;

// Steps over the CR at `position` and the LF after it, if that is among the
// bytes: the next record would skip the LF anyway, and starting it on the
// line's first byte keeps it on the fast path.
void skipLineEnd(const char* bytes, std::size_t& position, std::size_t size) {
  ++position;
  if (position < size && bytes[position] == kLf) ++position;
}

}  // namespace

bool LineDecoder::takeOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                                   std::string_view& line) {
  bool taken = false;
  forEachOrdinaryLine(bytes, position, limit, [&](std::string_view found) {
    line = found;
    taken = true;
    return false;
  });
  return taken;
}

bool LineDecoder::firstLineEndIsLfAlone(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (bytes[i]) {
      case kNul:
        ++i;
        break;
      case kCr:
      case kCtrlZ:
        return false;
      case kLf:
        return true;
      default:
        break;
    }
  }
  return false;
}

LineDecoder::Outcome LineDecoder::decode(const char* bytes, std::size_t& position, std::size_t size,
                                         bool dataEnded, char* record, std::size_t& stored) const {
  for (;;) {
    if (stored == length_) {
      // A full record owns a CR right after it: that byte must be seen.
      if (position >= size && !dataEnded) return Outcome::kNeedsMore;
      if (position < size && bytes[position] == kCr) skipLineEnd(bytes, position, size);
      return Outcome::kLine;
    }
    if (position >= size) {
      if (!dataEnded) return Outcome::kNeedsMore;
      return stored > 0 ? Outcome::kLine : Outcome::kEnd;
    }
    const char byte = bytes[position];
    switch (byte) {
      case kCr:
        skipLineEnd(bytes, position, size);
        return Outcome::kLine;
      case kLf:
        ++position;
        break;
      case kTab: {
        ++position;
        const std::size_t stop = std::min((stored / kTabStop + 1) * kTabStop, length_);
        std::fill(record + stored, record + stop, ' ');
        stored = stop;
        // A tab that fills the record completes it; the byte after the tab
        // starts the next record, even when it is a CR.
        if (stored == length_) return Outcome::kLine;
        break;
      }
      case kCtrlZ:
        // The end of the data; left in place so that every later read meets it.
        return stored > 0 ? Outcome::kLine : Outcome::kEndAtCtrlZ;
      case kNul:
        if (position + 1 >= size) {
          if (!dataEnded) return Outcome::kNeedsMore;
          ++position;
          return Outcome::kNulAtEnd;
        }
        record[stored++] = bytes[position + 1];
        position += 2;
        break;
      default:
        record[stored++] = byte;
        ++position;
        break;
    }
  }
}

}  // namespace torva
