#include "run/run_config.h"

#include <utility>

#include "base/fixed_text.h"
#include "base/run_error.h"

namespace torva {
namespace {

// A line of the panel: the text up to its last non-space character, cut to
// what the panel shows.
std::string panelLine(std::string_view record, int line, const char* what, Warnings& warnings) {
  std::string text(trimmedRight(record));
  if (text.size() > kPanelLineWidth) {
    text = trimmedRight(std::string_view(text).substr(0, kPanelLineWidth));
    warnings.push_back({std::string(kConfigFileName), line,
                        std::string("the ") + what + " is longer than 34 characters; the panel " +
                            "shows \"" + text + "\""});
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
    try {
      const std::string_view record = cfg.readNext();
      if (cfg.atEnd() && firstMissing == 0) firstMissing = line;
      if (cfg.skipRestOfLine() && line != 2) {
        warnings.push_back({std::string(kConfigFileName), line,
                            "the line is longer than " + std::to_string(record.size()) +
                                " columns; what it holds past them is ignored"});
      }
      return record;
    } catch (RunError& failure) {
      if (failure.number() != error::kReadAfterEnd) throw;
      failure.restate("torva.cfg ends before line " + std::to_string(firstMissing));
      failure.hinting(
          "it needs lines for the viewer codes, a remark, the tosser log, the daily and the "
          "monthly bulletin");
      throw;
    }
  };
  const auto origin = [&] { return "line " + std::to_string(line) + " of torva.cfg"; };

  config.viewerCodes = next()[0];
  next();  // line 2 carries nothing the program uses
  const auto path = [&] {
    const std::string_view field = next();
    FilePath read = FilePath::ofField(field, origin());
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
    if (!cfg.atEnd()) *held = panelLine(record, line, what, warnings);
  }
  return config;
}

}  // namespace torva
