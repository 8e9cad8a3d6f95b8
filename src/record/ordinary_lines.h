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
    if (control < length_) {
      // The line ends at a CR (and an LF after it), at an LF alone, or at the
      // CR that an LF stands before; any other control byte needs the rules.
      const char c = line[control];
      std::size_t end;
      if (c == '\r') {
        end = line[control + 1] == '\n' ? 2 : 1;
      } else if (c == '\n') {
        end = line[control + 1] != '\r' ? 1 : (line[control + 2] == '\n' ? 3 : 2);
      } else {
        plain_ = control;
        break;
      }
      at += control + end;
      goOn = visit(std::string_view(line, control), false);
      continue;
    }
    // A record that filled up still owns a line end right after it; anything
    // else is the rest of its line.
    at += length_;
    bool goesOn = false;
    const char next = line[length_];
    if (next == '\r') {
      at += line[length_ + 1] == '\n' ? 2 : 1;
    } else if (next == '\n' && line[length_ + 1] != '\r') {
      at += 1;
    } else {
      goesOn = true;
    }
    goOn = visit(std::string_view(line, length_), goesOn);
  }
  position = at;
  searchBase_ = base;
  bits_ = bits;
  searchValid_ = true;
}

}  // namespace torva
