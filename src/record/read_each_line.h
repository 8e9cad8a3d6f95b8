#pragma once

// The loop that reads a whole file, ordinary lines straight from the buffer:
// included by the log pass, which runs it, alone in the program.

#include "record/ordinary_lines.h"
#include "record/record_reader.h"

namespace torva {

template <char... kMarks, class Visit, class PassLines>
void RecordReader::readEachLine(Visit&& visit, PassLines&& passLines) {
  for (;;) {
    if (open_ && !atEnd() && filled_ - position_ > decoder_.reach()) {
      status_ = FileStatus("00");
      decoder_.forEachOrdinaryLine<kMarks...>(
          buffer_.get(), position_, filled_ - decoder_.reach(),
          [&](std::string_view line, bool goesOn) {
            lineGoesOn_ = goesOn;
            visit(line);
            return true;
          },
          [&](std::size_t lines) {
            lineGoesOn_ = false;
            passLines(lines);
          });
    }
    // Everything else, one line at a time.
    const std::string_view line = readLine();
    if (atEnd()) return;
    visit(line);
  }
}

template <char... kMarks, class Visit>
void RecordReader::readEachLine(Visit&& visit) {
  readEachLine<kMarks...>(visit, [&](std::size_t lines) {
    for (std::size_t k = 0; k < lines; ++k) visit(std::string_view());
  });
}

}  // namespace torva
