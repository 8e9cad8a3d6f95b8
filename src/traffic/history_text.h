#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/fingerprint.h"
#include "port/system_file.h"
#include "traffic/traffic_history.h"

namespace torva {

// What a run keeps between runs when torva.cfg names a history file: which
// log it read (its path, its format, its identity), how far (the offset of
// the line start it stopped at, with fingerprints of the log's first bytes and
// of the last line read, to tell the same log grown from another), and the
// traffic of every line read so far.
struct HistoryState {
  std::string logPath;
  std::string format;
  FileIdentity identity;
  std::uint64_t offset = 0;
  Fingerprint head;        // of the log's first bytes before `offset`, at most kHeadLength
  Fingerprint last;        // of the last whole line before `offset`, at most kLastLength
  bool dataEnded = false;  // a Ctrl-Z ended the log's data: nothing after it counts
  TrafficHistory traffic;

  static constexpr std::uint64_t kHeadLength = 1024;
  static constexpr std::uint64_t kLastLength = 1024;
};

inline constexpr std::string_view kHistoryVersionLine = "torva-history 1";

// The history as text, one item a line, each line ended by LF:
//
//   torva-history 1
//   log tosser.log
//   format squish
//   file <device> <index>
//   offset <bytes>
//   head <length> <hash>
//   last <length> <hash>
//   ended no
//   day <dd> <Mon> <year or -> dupes <n> bad <n> received-at <time or -> sent-at <time or ->
//   area <tag> <received> <sent>        (the areas of the day line above)
//   end <hash of every byte before this line>
//
// Texts are written with every byte outside "!" to "~", and "%", as %XX, the
// trailing spaces of a fixed field dropped ("%20" for a blank one); in a time,
// "-" is written %2D, as "-" alone says that no line set it. Hashes are FNV-1a,
// 16 hexadecimal digits.
std::string historyText(const HistoryState& state);
// The same, written into `text` in place of what it held, in its room.
void historyText(const HistoryState& state, std::string& text);

// Reads a history written by historyText. A text of another version, or one
// damaged in any way (the hash of the end line tells a changed byte), raises
// RunError 024 with what is wrong as its reason.
HistoryState parseHistory(std::string_view text);

}  // namespace torva
