#pragma once

#include <string_view>

namespace torva {

// Where the records of an input come from, one per line, as the reading rules
// deliver them: readNext() gives the next record, the whole record area padded
// with spaces (all spaces once the end is reached), valid until the next read;
// atEnd() tells whether the last read found the end. A read after the end
// raises error 146. A line longer than a record comes as more records, unless
// skipRestOfLine() drops the rest of it after its first; it tells whether
// anything but spaces was dropped. The echo-area list and the configuration are built from
// such a source; the record reader is one, a table of lines in the tests
// another.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual std::string_view readNext() = 0;
  virtual bool atEnd() const = 0;
  virtual bool skipRestOfLine() = 0;
};

// Where a bulletin's lines go, one writeLine() each: the line's bytes, which
// the record writer pads to its record, ends with CR LF and escapes as the
// writing rules say.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void writeLine(std::string_view bytes) = 0;
};

}  // namespace torva
