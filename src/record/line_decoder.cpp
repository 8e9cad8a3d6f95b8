#include "record/line_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "record/ordinary_lines.h"

namespace torva {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kTab = '\t';
constexpr char kCtrlZ = '\x1a';
constexpr char kNul = '\0';

// The bytes of the line end at `position`, the byte there a CR or an LF and
// the one after it seen (or the data ended): a CR with the LF after it, an LF
// alone; 0 for an LF before a CR, which the CR's line end follows.
std::size_t lineEndAt(const char* bytes, std::size_t position, std::size_t size) {
  const bool next = position + 1 < size;
  if (bytes[position] == kCr) return next && bytes[position + 1] == kLf ? 2 : 1;
  return next && bytes[position + 1] == kCr ? 0 : 1;
}

// The plain bytes (ESC and above) that `bytes` starts with, at most `most`,
// found 64 at a time: a tabbed or escaped line is copied run by run, not a
// byte at a time. Reads up to 64 bytes past the run.
std::size_t plainRunAt(const char* bytes, std::size_t most) {
  for (std::size_t run = 0; run < most; run += LineDecoder::kScanWindow) {
    const std::uint64_t bits = controlBitsOf(bytes + run);
    if (bits != 0) return std::min(run + static_cast<std::size_t>(std::countr_zero(bits)), most);
  }
  return most;
}

}  // namespace

bool LineDecoder::avx2_ = processorHasAvx2();
LineDecoder::WindowWay LineDecoder::windowWay_ = LineDecoder::WindowWay::kChosen;

bool LineDecoder::takeOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                                   std::string_view& line, bool& goesOn) {
  bool taken = false;
  forEachOrdinaryLine(
      bytes, position, limit,
      [&](std::string_view found, bool foundGoesOn) {
        line = found;
        goesOn = foundGoesOn;
        taken = true;
        return false;
      },
      [](std::size_t) {});
  return taken;
}

std::optional<std::size_t> LineDecoder::lineStartAfter(std::string_view bytes, std::size_t from,
                                                       bool fileStart) {
  for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != kCr && bytes[i] != kLf) continue;
    std::size_t nuls = 0;
    while (nuls < i && bytes[i - 1 - nuls] == kNul) ++nuls;
    if (nuls == i && !fileStart) continue;  // the run may begin before the bytes
    if (nuls % 2 != 0) continue;            // data
    const std::size_t end = lineEndAt(bytes.data(), i, bytes.size());
    if (end == 0) continue;  // an LF before a CR: the CR ends the line
    if (i + end < bytes.size()) return i + end;
    return std::nullopt;
  }
  return std::nullopt;
}

LineDecoder::Outcome LineDecoder::decode(const char* bytes, std::size_t& position, std::size_t size,
                                         bool dataEnded, char* record, std::size_t& stored) const {
  // Whether the byte at `position`, a CR or an LF, needs the one after it,
  // which is not there yet.
  const auto endNeedsMore = [&] { return position + 1 >= size && !dataEnded; };
  for (;;) {
    if (stored == length_) {
      // A full record owns a line end right after it: that byte must be seen.
      if (position >= size) return dataEnded ? Outcome::kLine : Outcome::kNeedsMore;
      const char next = bytes[position];
      if (next != kCr && next != kLf) return Outcome::kLineGoesOn;
      if (endNeedsMore()) return Outcome::kNeedsMore;
      const std::size_t end = lineEndAt(bytes, position, size);
      if (end == 0) return Outcome::kLineGoesOn;
      position += end;
      return Outcome::kLine;
    }
    if (position >= size) {
      if (!dataEnded) return Outcome::kNeedsMore;
      return stored > 0 ? Outcome::kLine : Outcome::kEnd;
    }
    const char byte = bytes[position];
    switch (byte) {
      case kCr:
      case kLf: {
        if (endNeedsMore()) return Outcome::kNeedsMore;
        const std::size_t end = lineEndAt(bytes, position, size);
        if (end == 0) {
          ++position;  // an LF before a CR, which ends the line
          break;
        }
        position += end;
        return Outcome::kLine;
      }
      case kTab: {
        ++position;
        const std::size_t stop = tabStopAfter(stored);
        std::fill(record + stored, record + stop, ' ');
        stored = stop;
        // A tab that fills the record completes it; the byte after the tab
        // starts the next record, even when it is a line end.
        if (stored == length_) return Outcome::kLineGoesOn;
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
      default: {
        const std::size_t run = std::max<std::size_t>(
            plainRunAt(bytes + position, std::min(size - position, length_ - stored)), 1);
        std::memcpy(record + stored, bytes + position, run);
        stored += run;
        position += run;
        break;
      }
    }
  }
}

}  // namespace torva
