#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_time_format.h"

namespace torva {

// One row of the table of log formats: its name on line 8 of torva.cfg, the
// tosser that writes it, how one of its lines is recognised (none for the
// fixed-column format, which detection knows by its columns), what the
// bulletins get nothing of from it, and the kinds of line that show a tosser
// ran and those that carry its figures, for the warning when its log level
// hides them.
struct LogFormatEntry {
  LogFormat format;
  std::string_view name;
  std::string_view tosser;  // in UTF-8
  bool (*recognises)(std::string_view line);
  std::string_view cannotGive;  // empty when it gives every figure
  std::string_view runKind;
  std::string_view figureKinds;    // separated by commas
  std::string_view figureSetting;  // what in the tosser's setup writes them
  bool tagsHoldSpaces = false;     // its area names may hold spaces (Mystic's base names)
};

// The tosser's name in printable ASCII, for the messages, which quote what
// they hold of files' bytes: "ENiGMA" for "ENiGMA½".
std::string tosserInAscii(const LogFormatEntry& entry);

// Every format, the fixed-column one first.
std::span<const LogFormatEntry> logFormats();
const LogFormatEntry& logFormatEntry(LogFormat format);

// What the bulletins get nothing of from a format, as --check and the
// README's section on its tosser say it: "nothing: every figure is read", or
// its row's text and ", counted zero".
std::string cannotGiveText(const LogFormatEntry& entry);

// "squish, crashmail, sbbsecho (or sbbsecho:FORMAT), hpt (or hpt:FORMAT),
// fmail, enigma, mystic", for the messages.
std::string logFormatNames();

// The reader of a foreign format; `sbbsEchoStamp` is SBBSecho's LogTimeFormat,
// `hptStamp` hpt's LogDateFormat where line 8 gives it.
std::unique_ptr<LogFormatReader> makeLogFormatReader(
    LogFormat format, const LogTimeFormat& sbbsEchoStamp,
    const std::optional<LogTimeFormat>& hptStamp = std::nullopt);

// Whether a line is one of `format`'s, as its settings write it: SBBSecho's
// lines with `sbbsEchoStamp`, hpt's with `hptStamp` where given.
std::function<bool(std::string_view)> recogniserOf(
    LogFormat format, const LogTimeFormat& sbbsEchoStamp,
    const std::optional<LogTimeFormat>& hptStamp = std::nullopt);

// The warning for a log in `format` whose lines of kind `kinds` show the
// tosser ran but none of its figures: which setting of the tosser writes them.
std::optional<std::string> hiddenFiguresWarning(LogFormat format, const LineKinds& kinds);

}  // namespace torva
