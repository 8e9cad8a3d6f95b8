#pragma once

#include <cstdint>
#include <optional>

#include "record/record_reader.h"

namespace torva {

// Places in a file, open in `file`, where reading starts afresh as at the
// start of a file: right after a CR or an LF that ends a line, that is one
// that no NUL makes data (the run of NULs just before it is of even length),
// as the line decoder tells it for the reader and its parts.
// A read from such a place gives the records a read from the start would give
// from there; where a CR ends a line whose LF comes only later, the LF then
// reads as an empty line of its own, which counts for nothing.

// The last such place p with from < p <= to, if there is one; `from` is
// itself a line start.
std::optional<std::uint64_t> lastLineStart(const RecordReader& file, std::uint64_t from,
                                           std::uint64_t to);

// Whether the bytes [from, to), read from `from` as a line start, hold a
// Ctrl-Z that ends the data (one no NUL makes data).
bool holdsDataEnd(const RecordReader& file, std::uint64_t from, std::uint64_t to);

}  // namespace torva
