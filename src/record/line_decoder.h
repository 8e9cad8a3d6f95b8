#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torva {

// Bytes below ESC are the ones that reading may treat specially and that
// writing escapes with a NUL.
inline constexpr unsigned char kFirstPlainByte = 0x1b;

// The reading rules of a DOS text file, over bytes already in memory: the
// one place they are written. A record is at most recordLength characters:
//
// - a byte from ESC up is stored; CR ends the line and is consumed; LF is
//   skipped wherever it stands;
// - TAB stores spaces up to the next multiple of eight, at most to the end of
//   the record, which it then completes;
// - Ctrl-Z ends the data and is not consumed, so every later read meets it;
// - NUL makes the byte after it data and is dropped; a NUL as the data's last
//   byte gives a record of its own status ("04");
// - any other byte below ESC is stored;
// - a full record consumes a CR right after it, and leaves anything else for
//   the next record.
//
// An ordinary line (plain bytes up to a CR, or a full record of them) is taken
// where it lies, found by the control-byte search 64 bytes at a time; any
// other is decoded a byte at a time into a record area. Nothing here reads a
// file: the reader hands over what its buffer holds and brings more when a
// record runs past it.
class LineDecoder {
 public:
  // How a record came out of decode().
  enum class Outcome {
    kLine,        // a record: the line, or as much of it as fits
    kNulAtEnd,    // a record ended by a NUL that was the data's last byte
    kEnd,         // no record: the end of the data
    kEndAtCtrlZ,  // no record: a Ctrl-Z, which ends the data
    kNeedsMore,   // the bytes ran out before the record was complete
  };

  explicit LineDecoder(std::size_t recordLength) : length_(recordLength) {}

  std::size_t recordLength() const { return length_; }
  // The bytes an ordinary line is looked for in: those past the position
  // must number more than this, as the search may look that far ahead.
  std::size_t reach() const { return length_ + 2 * kScanWindow; }
  // The bytes were moved or replaced: what the search found no longer holds.
  void forgetSearch() { searchValid_ = false; }

  // Hands each ordinary line of `bytes` from `position` on to visit(line),
  // as long as each begins before `limit` (at most limit + reach() bytes are
  // looked at) and visit returns true; `position` moves past the lines taken.
  // When it stops at a line that needs the rules, plainBytes() counts the
  // plain bytes that line starts with. Defined in record/ordinary_lines.h, for
  // the one loop that reads a whole log; elsewhere takeOrdinaryLine() serves.
  template <class Visit>
  void forEachOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                           Visit&& visit);
  // The ordinary line at `position`, if the line there is one.
  bool takeOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                        std::string_view& line);
  std::size_t plainBytes() const { return plain_; }

  // Decodes one record by the rules from bytes[position, size) into
  // record[stored...], `stored` characters being there already. kNeedsMore
  // leaves position and stored where a later call, with the same bytes moved
  // and more after them, goes on; with `dataEnded` it never comes.
  Outcome decode(const char* bytes, std::size_t& position, std::size_t size, bool dataEnded,
                 char* record, std::size_t& stored) const;

  // Whether the first line end among `bytes`, the start of a file, is an LF
  // alone (a byte that a NUL makes data is passed over): a file saved with
  // Unix line ends, which these rules take as one long line. False when there
  // is none before the data ends.
  static bool firstLineEndIsLfAlone(std::string_view bytes);

  // The control-byte search may read this far past the bytes it is given.
  static constexpr std::size_t kScanWindow = 64;

 private:
  std::size_t length_;
  // Where the search stands: `bits_` marks the bytes below ESC among the 64
  // from `searchBase_`, and none lies between the position and it.
  std::size_t searchBase_ = 0;
  std::uint64_t bits_ = 0;
  bool searchValid_ = false;
  std::size_t plain_ = 0;
};

}  // namespace torva
