#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_time_format.h"

namespace torva {

// What a format takes after its name on line 8 ("sbbsecho:%b %d %H:%M:%S"):
// the tosser's own strftime format for the stamp its lines start with.
struct StampSetting {
  std::string_view what;       // the tosser's name for it: "LogTimeFormat"
  LogTimeFormat::Needs needs;  // whether the stamp must carry the date
  std::string_view byDefault;  // the tosser's own, "" where it writes none
};

// A few lines of a format's log as its tosser writes them, and what a read of
// them counts, all days together: the format's own example, which the tests
// hold it to (each line is claimed by its format's recogniser or by none).
struct FormatSample {
  std::string_view lines;  // each ended by LF
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  std::uint64_t dupes = 0;
  std::uint64_t badPackets = 0;
};

// The stamp line 8 gives a format, none where it gives none.
using FormatStamp = std::optional<LogTimeFormat>;

// One row of the table of log formats, all there is to know of a format
// outside its reader: its name on line 8 of torva.cfg, the tosser that writes
// it, the setting line 8 may add, its reader and how one of its lines is
// recognised, what the bulletins get nothing of from it, the kinds of line
// that show the tosser ran and those that carry its figures (for the warning
// when its log level hides them), and its samples. Each format's file holds
// its row; the table lists them.
struct LogFormatEntry {
  std::string_view name = {};
  std::string_view tosser = {};  // in UTF-8
  std::optional<StampSetting> stamp = {};
  // The reader of the format's lines; none for the fixed-column format,
  // which the record reader reads record by record.
  std::unique_ptr<LogFormatReader> (*makeReader)(const FormatStamp& stamp) = nullptr;
  bool (*recognises)(std::string_view line, const FormatStamp& stamp) = nullptr;
  std::string_view cannotGive = {};  // empty when it gives every figure
  std::string_view runKind = {};     // empty when no kind of line shows a run alone
  std::array<std::string_view, 3> figureKinds{};
  std::string_view figureSetting = {};  // what in the tosser's setup writes them
  // A warning of figures hidden in another way than by the log level.
  std::optional<std::string> (*hiddenFigures)(const LineKinds& kinds) = nullptr;
  bool tagsHoldSpaces = false;  // its area names may hold spaces (Mystic's base names)
  std::span<const FormatSample> samples = {};

  bool fixedColumn() const { return makeReader == nullptr; }
};

// The tosser's name in printable ASCII, for the messages, which quote what
// they hold of files' bytes: "ENiGMA" for "ENiGMA½".
std::string tosserInAscii(const LogFormatEntry& entry);

// Every format, the fixed-column one first.
std::span<const LogFormat> logFormats();
// The fixed-column format, which a log no line of a known tosser is in is
// read as.
LogFormat fixedColumnFormat();
// The place of `format` in logFormats().
std::size_t formatIndex(LogFormat format);

// What the bulletins get nothing of from a format, as --check and the
// README's section on its tosser say it: "nothing: every figure is read", or
// its row's text and ", counted zero".
std::string cannotGiveText(const LogFormatEntry& entry);

// "squish, crashmail, sbbsecho (or sbbsecho:FORMAT), hpt (or hpt:FORMAT),
// fmail, enigma, mystic", for the messages.
std::string logFormatNames();

// The name a history keeps of the format and its stamp: "sbbsecho" for
// SBBSecho's own LogTimeFormat, "sbbsecho:%b %d %H:%M:%S" for another.
std::string formatWithStamp(LogFormat format, const FormatStamp& stamp);

// Whether a line is one of `format`'s, as its settings write it.
std::function<bool(std::string_view)> recogniserOf(LogFormat format, const FormatStamp& stamp);

// The warning for a log in `format` whose lines of kind `kinds` show the
// tosser ran but none of its figures: which setting of the tosser writes them.
std::optional<std::string> hiddenFiguresWarning(LogFormat format, const LineKinds& kinds);

}  // namespace torva
