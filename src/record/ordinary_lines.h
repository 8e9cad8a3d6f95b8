#pragma once

// The fast path of the reading rules: ordinary lines found by the control-byte
// search. Only the code that runs the search includes this header, so that the
// vector instructions' headers reach no other file.

#include <algorithm>
#include <bit>

#include "record/control_bytes.h"
#include "record/line_decoder.h"

namespace torva {

template <class Visit>
void LineDecoder::forEachOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                                      Visit&& visit) {
  std::size_t at = position;
  std::size_t base = searchValid_ ? searchBase_ : at;
  std::uint64_t bits = searchValid_ ? bits_ : controlBitsOf(bytes + at);
  plain_ = 0;
  bool goOn = true;
  while (goOn && at < limit) {
    if (at >= base + kScanWindow) {
      base = at;
      bits = controlBitsOf(bytes + base);
    }
    // The next byte below ESC, or a place past the record when there is none
    // within it.
    std::size_t control;
    for (;;) {
      const std::size_t skip = at > base ? at - base : 0;
      const std::uint64_t ahead = bits >> skip << skip;
      if (ahead != 0) {
        control = base + static_cast<std::size_t>(std::countr_zero(ahead)) - at;
        break;
      }
      base += kScanWindow;
      bits = controlBitsOf(bytes + base);
      if (base > at + length_) {
        control = base - at;
        break;
      }
    }
    const char* line = bytes + at;
    if (control < length_ && line[control] != '\r') {
      plain_ = control;
      break;
    }
    const std::size_t taken = std::min(control, length_);
    at += taken;
    // A record that filled up exactly before its line end still owns that
    // CR; the LF after a CR would be skipped by the next record anyway.
    if (control == taken && line[taken] == '\r') {
      ++at;
      if (bytes[at] == '\n') ++at;
    }
    goOn = visit(std::string_view(line, taken));
  }
  position = at;
  searchBase_ = base;
  bits_ = bits;
  searchValid_ = true;
}

}  // namespace torva
