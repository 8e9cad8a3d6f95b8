#include "formats/log_formats.h"

#include <algorithm>
#include <array>

#include "formats/crashmail_log.h"
#include "formats/enigma_log.h"
#include "formats/fmail_log.h"
#include "formats/hpt_log.h"
#include "formats/log_format_detect.h"
#include "formats/mystic_log.h"
#include "formats/sbbsecho_log.h"

namespace torva {
namespace {

constexpr std::array<LogFormatEntry, 7> kFormats = {{
    {LogFormat::kSquish, "squish", "Squish", nullptr, "", "", "", ""},
    {LogFormat::kCrashMail, "crashmail", "CrashMail II", looksLikeCrashMailLine,
     "sent netmail (its export lines name no area) and echomail forwarded to other nodes while "
     "tossing (CrashMail logs the packets it sends, not their messages)",
     "run start", "area line,export line", "LOGLEVEL 3"},
    {LogFormat::kSbbsEcho, "sbbsecho", "SBBSecho", looksLikeSbbsEchoLine, "sent netmail", "", "",
     ""},
    {LogFormat::kHpt, "hpt", "hpt", looksLikeHptLine, "", "run header",
     "toss summary line,scan summary line", "LogLevels with key 4"},
    {LogFormat::kFmail, "fmail", "FMail (Toss Summary)", looksLikeFmailLine,
     "messages sent, netmail received and bad packets (the Toss Summary has none)", "", "", ""},
    {LogFormat::kEnigma, "enigma", "ENiGMA\xC2\xBD", looksLikeEnigmaLine,
     "bad packets other than password mismatches (logged only at debug level)", "", "", ""},
    {LogFormat::kMystic, "mystic", "Mystic mutil", looksLikeMysticLine,
     "messages sent (mutil writes its exports per node, not per area)", "run start",
     "added message line,duplicate line,netmail line", "a log level of 2 or more in mutil.ini",
     true},
}};

std::uint64_t countOf(const LineKinds& kinds, std::string_view kind) {
  for (const auto* map : {&kinds.used, &kinds.ignored}) {
    const auto found = map->find(kind);
    if (found != map->end()) return found->second;
  }
  return 0;
}

}  // namespace

std::span<const LogFormatEntry> logFormats() { return kFormats; }

std::string tosserInAscii(const LogFormatEntry& entry) {
  std::string ascii;
  for (const char c : entry.tosser) {
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  }
  return ascii;
}

std::string cannotGiveText(const LogFormatEntry& entry) {
  return entry.cannotGive.empty() ? std::string("nothing: every figure is read")
                                  : std::string(entry.cannotGive) + ", counted zero";
}

const LogFormatEntry& logFormatEntry(LogFormat format) {
  for (const LogFormatEntry& entry : kFormats) {
    if (entry.format == format) return entry;
  }
  return kFormats.front();
}

std::string logFormatNames() {
  std::string names;
  for (const LogFormatEntry& entry : kFormats) {
    if (!names.empty()) names += ", ";
    names += entry.name;
    if (entry.format == LogFormat::kSbbsEcho) names += " (or sbbsecho:FORMAT)";
    if (entry.format == LogFormat::kHpt) names += " (or hpt:FORMAT)";
  }
  return names;
}

std::unique_ptr<LogFormatReader> makeLogFormatReader(LogFormat format,
                                                     const LogTimeFormat& sbbsEchoStamp,
                                                     const std::optional<LogTimeFormat>& hptStamp) {
  switch (format) {
    case LogFormat::kCrashMail:
      return makeCrashMailReader();
    case LogFormat::kSbbsEcho:
      return makeSbbsEchoReader(sbbsEchoStamp);
    case LogFormat::kHpt:
      return makeHptReader(hptStamp);
    case LogFormat::kFmail:
      return makeFmailReader();
    case LogFormat::kEnigma:
      return makeEnigmaReader();
    case LogFormat::kMystic:
      return makeMysticReader();
    case LogFormat::kSquish:
      break;
  }
  return nullptr;
}

std::function<bool(std::string_view)> recogniserOf(LogFormat format,
                                                   const LogTimeFormat& sbbsEchoStamp,
                                                   const std::optional<LogTimeFormat>& hptStamp) {
  switch (format) {
    case LogFormat::kSbbsEcho:
      return [sbbsEchoStamp](std::string_view line) {
        return looksLikeSbbsEchoLine(line, sbbsEchoStamp);
      };
    case LogFormat::kHpt:
      return [hptStamp](std::string_view line) { return looksLikeHptLine(line, hptStamp); };
    case LogFormat::kSquish:
      return looksLikeSquishLine;
    default:
      return logFormatEntry(format).recognises;
  }
}

std::optional<std::string> hiddenFiguresWarning(LogFormat format, const LineKinds& kinds) {
  const LogFormatEntry& entry = logFormatEntry(format);
  // Lines whose stamp LogDateFormat made unlike the run header's count
  // nothing, whatever they say.
  if (const std::uint64_t unread = countOf(kinds, "line whose stamp holds no time TORVA finds");
      format == LogFormat::kHpt && unread > 0) {
    return std::to_string(unread) +
           (unread == 1 ? " line of hpt's log carries" : " lines of hpt's log carry") +
           " a stamp that TORVA cannot read as one as long as its run "
           "header's, with HH:MM in it, so they count nothing; give hpt's LogDateFormat on "
           "line 8 as hpt:FORMAT (for example hpt:%d %B %H:%M)";
  }
  if (entry.runKind.empty()) return std::nullopt;
  const std::string tosser = tosserInAscii(entry);
  std::uint64_t figures = 0;
  for (std::string_view rest = entry.figureKinds; !rest.empty();) {
    const std::size_t comma = std::min(rest.find(','), rest.size());
    figures += countOf(kinds, rest.substr(0, comma));
    rest = rest.substr(std::min(comma + 1, rest.size()));
  }
  if (countOf(kinds, entry.runKind) > 0 && figures == 0) {
    return "the log shows " + tosser +
           " ran but holds none of its figures, so every count is "
           "zero; " +
           tosser + " writes them with " + std::string(entry.figureSetting);
  }
  // CrashMail writes a run's exports one by one only at LOGLEVEL 4.
  if (format == LogFormat::kCrashMail && countOf(kinds, "messages exported total") > 0 &&
      countOf(kinds, "export line") == 0) {
    return "the log shows CrashMail II exported mail but names no area for it, so no message "
           "counts as sent; CrashMail II writes each export with LOGLEVEL 4";
  }
  return std::nullopt;
}

}  // namespace torva
