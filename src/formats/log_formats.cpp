/*
 * Keeps the table of known formats and answers questions put to its rows: their order, their names
 * for messages, their recognisers and the warning for figures a log leaves out. The order of the
 * table matters, as detection tries the formats in it and the census numbers its counts by it.
 */
#include "formats/log_formats.h"

#include <algorithm>
#include <array>

#include "formats/crashmail_log.h"
#include "formats/enigma_log.h"
#include "formats/fmail_log.h"
#include "formats/hpt_log.h"
#include "formats/log_line.h"
#include "formats/mystic_log.h"
#include "formats/sbbsecho_log.h"

namespace torva {
namespace {

// The fixed-column format first: a log no known tosser's line is found in is
// read as it.
constexpr std::array<LogFormat, 7> kFormats = {&kSquishFormat, &kCrashMailFormat, &kSbbsEchoFormat,
                                               &kHptFormat,    &kFmailFormat,     &kEnigmaFormat,
                                               &kMysticFormat};

}  // namespace

std::span<const LogFormat> logFormats() { return kFormats; }

LogFormat fixedColumnFormat() { return kFormats.front(); }

std::size_t formatIndex(LogFormat format) {
  // A format that is not in the table gives the table's size, one past the last valid index.
  return static_cast<std::size_t>(std::find(kFormats.begin(), kFormats.end(), format) -
                                  kFormats.begin());
}

std::string tosserInAscii(const LogFormatEntry& entry) {
  std::string ascii;
  for (const char c : entry.tosser) {
    // Bytes from 0x80 up are dropped, not replaced, so a UTF-8 letter outside ASCII vanishes
    // whole.
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  }
  return ascii;
}

std::string cannotGiveText(const LogFormatEntry& entry) {
  return entry.cannotGive.empty() ? std::string("nothing: every figure is read")
                                  : std::string(entry.cannotGive) + ", counted zero";
}

std::string logFormatNames() {
  std::string names;
  for (const LogFormat format : kFormats) {
    if (!names.empty()) names += ", ";
    names += format->name;
    if (format->stamp) names += " (or " + std::string(format->name) + ":FORMAT)";
  }
  return names;
}

std::string formatWithStamp(LogFormat format, const FormatStamp& stamp) {
  std::string name(format->name);
  // The stamp is added only where the format takes one, one is given and it differs from the
  // default; otherwise the bare name stands.
  if (format->stamp && stamp && stamp->text() != format->stamp->byDefault) {
    name += ":" + stamp->text();
  }
  return name;
}

std::function<bool(std::string_view)> recogniserOf(LogFormat format, const FormatStamp& stamp) {
  if (format->recognises == nullptr) return [](std::string_view) { return false; };
  // The stamp is captured by value, so the function may outlive the caller's.
  return [format, stamp](std::string_view line) { return format->recognises(line, stamp); };
}

std::optional<std::string> hiddenFiguresWarning(LogFormat format, const LineKinds& kinds) {
  const LogFormatEntry& entry = *format;
  if (entry.hiddenFigures != nullptr) {
    // A format's own check goes first; where it finds nothing, the general test below still runs.
    if (std::optional<std::string> own = entry.hiddenFigures(kinds)) return own;
  }
  if (entry.runKind.empty()) return std::nullopt;
  const std::string tosser = tosserInAscii(entry);
  std::uint64_t figures = 0;
  for (const std::string_view kind : entry.figureKinds) {
    if (!kind.empty()) figures += kinds.count(kind);
  }
  // Three run lines and no figure line give the warning; a single figure line of any listed kind
  // prevents it, and so does a log without runs.
  if (kinds.count(entry.runKind) > 0 && figures == 0) {
    return "the log shows " + tosser +
           " ran but holds none of its figures, so every count is "
           "zero; " +
           tosser + " writes them with " + std::string(entry.figureSetting);
  }
  return std::nullopt;
}

}  // namespace torva
