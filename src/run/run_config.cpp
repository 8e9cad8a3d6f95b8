#include "run/run_config.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/cp437_text.h"
#include "base/fixed_text.h"
#include "base/run_error.h"
#include "formats/log_formats.h"

namespace torva {
namespace {

// A line of the panel: the text up to its last non-space character, cut to
// what the panel shows.
std::string panelLine(std::string_view record, int line, const char* what, Warnings& warnings) {
  std::string text(trimmedRight(record));
  // A line saved by an editor that writes UTF-8 is taken back to the panel's
  // code page where it can be.
  if (cp437FromUtf8(text, text) == Utf8Reading::kNoGlyph) {
    warnings.push_back({std::string(kConfigFileName), line,
                        std::string("the ") + what +
                            " is UTF-8 text with a character that code page 437 has no glyph "
                            "for, so the panel shows its bytes as CP437 characters; write it "
                            "with the characters of code page 437 only"});
  }
  if (text.size() > kPanelLineWidth) {
    text = trimmedRight(cutToPanel(text));
    warnings.push_back({std::string(kConfigFileName), line,
                        std::string("the ") + what + " is longer than " +
                            std::to_string(kPanelLineWidth) + " characters; the panel shows \"" +
                            text + "\""});
  }
  return text;
}

// A path ends at its first space; when the word right after that space looks
// like more of a path, the sysop most likely meant a path with a space in it
// (C:\My BBS\DAILY.ANS), which names another file.
void warnOfSpaceInPath(std::string_view line, const FilePath& path, int number,
                       Warnings& warnings) {
  const std::size_t space = path.text.size();
  if (path.text.empty() || space + 1 >= line.size() || line[space] != ' ') return;
  const std::string_view rest = line.substr(space + 1);
  const std::string_view word = rest.substr(0, rest.find(' '));
  if (word.find_first_of("\\/") == std::string_view::npos) return;
  warnings.push_back({std::string(kConfigFileName), number,
                      "the path ends at the space after \"" + path.text + "\"; \"" +
                          std::string(word) +
                          "\" after it looks like more of the path: a path holds no space (on "
                          "Windows, name a directory by its 8.3 short name, as dir /x shows it)"});
}

// Only column 1 is the switch: a "Y" moved in by a space or a tab leaves the
// codes off.
void warnOfIndentedSwitch(std::string_view line, Warnings& warnings) {
  const std::size_t first = line.find_first_not_of(' ');
  if (line.empty() || line[0] != ' ' || first == std::string_view::npos) return;
  if (line[first] != 'Y' && line[first] != 'y') return;
  warnings.push_back({std::string(kConfigFileName), 1,
                      std::string("the viewer codes stay off: column 1 is a space, and only a "
                                  "Y or y in column 1 turns them on (\"") +
                          line[first] + "\" is in column " + std::to_string(first + 1) + ")"});
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

std::string_view trimmedLeftOf(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The format whose name `word` is, in any case; none for another word.
LogFormat formatNamed(std::string_view word) {
  for (const LogFormat format : logFormats()) {
    if (sameLetters(word, format->name)) return format;
  }
  return nullptr;
}

// A panel line that is exactly a format's name was most likely meant for
// line 8, the format's line, and added to a file that had only five lines.
void warnOfFormatOnPanelLine(std::string_view record, int line, Warnings& warnings) {
  const std::string_view text = trimmedLeftOf(trimmedRight(record));
  const std::string_view word = text.substr(0, text.find(':'));
  if (text.empty() || !formatNamed(word)) return;
  warnings.push_back({std::string(kConfigFileName), line,
                      "the line is \"" + std::string(text) + "\", a log format's name, so the " +
                          (line == 6 ? "panel's board line" : "panel's network line") +
                          " shows it; the log's format goes on line 8, after the board line "
                          "(6) and the network line (7)"});
}

// Line 8: a format's name (in any case) and, for a format that takes one,
// its tosser's strftime format after "name:", which runs to the line's end.
// The spaces around it are not part of it.
LogFormatSetting logFormatLine(std::string_view record, int line) {
  LogFormatSetting setting;
  const std::string_view text = trimmedLeftOf(trimmedRight(record));
  const std::string_view name = text.substr(0, text.find(' '));
  const std::string where = "line " + std::to_string(line) + " of torva.cfg";
  if (text.empty() || sameLetters(name, "auto")) return setting;
  for (const LogFormat format : logFormats()) {
    if (!format->stamp) continue;
    const std::string prefix = std::string(format->name) + ":";
    if (!sameLetters(text.substr(0, prefix.size()), prefix)) continue;
    // "name:" alone is the tosser's own stamp, or none where it has none.
    std::string_view stamp = text.substr(prefix.size());
    if (stamp.empty()) stamp = format->stamp->byDefault;
    if (!stamp.empty()) {
      std::string why;
      setting.stamp = LogTimeFormat::parse(stamp, why, format->stamp->needs);
      if (!setting.stamp) {
        throw RunError(error::kIllegalName)
            .about(where + " gives " + tosserInAscii(*format) + "'s " +
                   std::string(format->stamp->what) + " \"" + std::string(stamp) + "\"")
            .because(why);
      }
    }
    setting.format = format;
    setting.line = line;
    return setting;
  }
  if (const LogFormat format = formatNamed(name)) {
    setting.format = format;
    setting.line = line;
    return setting;
  }
  throw RunError(error::kIllegalName)
      .about(where + " names the log format \"" + std::string(name) + "\"")
      .because("TORVA knows no such format")
      .hinting("the names are " + logFormatNames() +
               "; auto, or a blank line, tells the format from the log");
}

}  // namespace

namespace {

// Line 9: the history file's path, none when the line is blank.
FilePath historyLine(std::string_view record) {
  FilePath path = FilePath::ofField(record);
  return path.text.empty() && !path.cut ? FilePath() : path;
}

// Line 9's "rotated=NAME" after the path: the name of the rotated logs
// beside the log, a "*" in it for any text; empty when the line has none.
// Other words are remarks, but a word of the form key=value that names no
// setting is almost surely a misspelt one, and is told of.
std::string rotatedLine(std::string_view record, int line, Warnings& warnings) {
  constexpr std::string_view kRotated = "rotated=";
  std::string pattern;
  std::size_t at = record.find(' ');
  while (at != std::string_view::npos) {
    at = record.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(record.find(' ', at), record.size());
    const std::string_view word = record.substr(at, end - at);
    at = end;
    if (!word.starts_with(kRotated)) {
      const std::size_t equals = word.find('=');
      if (equals != std::string_view::npos && equals > 0) {
        std::string text(1, '"');
        text.append(word);
        text +=
            "\" names no setting TORVA knows, so it is taken as a remark; after the "
            "history's path, line " +
            std::to_string(line) + " knows rotated=NAME";
        warnings.push_back({std::string(kConfigFileName), line, std::move(text)});
      }
      continue;
    }
    if (!pattern.empty()) continue;
    const std::string_view name = word.substr(kRotated.size());
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos ||
        std::count(name.begin(), name.end(), '*') > 1) {
      throw RunError(error::kIllegalName)
          .about("line " + std::to_string(line) + " of torva.cfg gives " + std::string(word))
          .because("that is not a file name beside the log with at most one *")
          .hinting("name the rotated logs as rotated=tosser.log-* (logrotate's dateext)");
    }
    pattern = std::string(name);
  }
  return pattern;
}

// Line 10: the words of the twins to write, in any case, separated by
// spaces; each twin is written once however often it is named.
std::vector<TwinKind> twinsLine(std::string_view record, int line) {
  std::vector<bool> named(twinKinds().size(), false);
  std::size_t at = 0;
  while ((at = record.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(record.find(' ', at), record.size());
    const std::string_view word = record.substr(at, end - at);
    at = end;
    std::size_t k = 0;
    while (k < twinKinds().size() && !sameLetters(word, twinKinds()[k].word)) ++k;
    if (k == twinKinds().size()) {
      throw RunError(error::kIllegalName)
          .about("line " + std::to_string(line) + " of torva.cfg names the twin \"" +
                 std::string(word) + "\"")
          .because("TORVA knows no such twin of the bulletins")
          .hinting("the words are " + twinWords() +
                   ", separated by spaces; a blank line writes no twin");
    }
    named[k] = true;
  }
  std::vector<TwinKind> twins;
  for (std::size_t k = 0; k < named.size(); ++k) {
    if (named[k]) twins.push_back(twinKinds()[k].kind);
  }
  return twins;
}

}  // namespace

RunConfig readConfiguration(RecordSource& cfg, Warnings& warnings) {
  RunConfig config;

  // Read statuses are not looked at up to line 5: a missing line reads as
  // spaces, and a second read past the end raises on its own. Each line is
  // one setting, however long: what it holds past the record is dropped, and
  // told of but on line 2, which carries nothing anyway.
  int line = 0;
  int firstMissing = 0;
  const auto next = [&] {
    ++line;
    // A read after the one that reported the end is the file's error 146.
    if (cfg.atEnd()) {
      throw std::move(
          RunError(error::kReadAfterEnd)
              .about("torva.cfg ends before line " + std::to_string(firstMissing))
              .hinting("it needs lines for the viewer codes, a remark, the tosser log, the daily "
                       "and the monthly bulletin"));
    }
    const std::string_view record = cfg.readNext();
    if (cfg.atEnd() && firstMissing == 0) firstMissing = line;
    if (cfg.skipRestOfLine() && line != 2) {
      warnings.push_back({std::string(kConfigFileName), line,
                          "the line is longer than " + std::to_string(record.size()) +
                              " columns; what it holds past them is ignored"});
    }
    return record;
  };

  const std::string_view first = next();
  config.viewerSwitch = first[0];
  warnOfIndentedSwitch(first, warnings);
  next();  // line 2 carries nothing the program uses
  const auto path = [&] {
    const std::string_view field = next();
    FilePath read = FilePath::ofField(field);
    warnOfSpaceInPath(field, read, line, warnings);
    return read;
  };
  config.logPath = path();
  config.dailyPath = path();
  config.monthlyPath = path();
  // The panel's lines are read only while the file goes on, so that a file
  // of five lines (or four) reads no further than before.
  const std::pair<std::string*, const char*> panelLines[] = {{&config.boardLine, "board line"},
                                                             {&config.networkLine, "network line"}};
  for (const auto& [held, what] : panelLines) {
    if (cfg.atEnd()) break;
    const std::string_view record = next();
    if (!cfg.atEnd()) {
      *held = panelLine(record, line, what, warnings);
      warnOfFormatOnPanelLine(record, line, warnings);
    }
  }
  if (!cfg.atEnd()) {
    const std::string_view record = next();
    if (!cfg.atEnd()) config.logFormat = logFormatLine(record, line);
  }
  if (!cfg.atEnd()) {
    const std::string_view record = next();
    if (!cfg.atEnd()) {
      config.historyPath = historyLine(record);
      if (!config.historyPath.text.empty())
        config.rotatedPattern = rotatedLine(record, line, warnings);
    }
  }
  if (!cfg.atEnd()) {
    const std::string_view record = next();
    if (!cfg.atEnd()) config.twins = twinsLine(record, line);
  }
  return config;
}

}  // namespace torva
