/*
 * Works out which twin files go with the bulletins, keeps them off the run's other files and makes
 * their bytes. The bulletins must already be in the list when addTwinFiles() appends the twins,
 * whose paths twinPathBeside() derives. No state is kept here between calls: the entry carries its
 * kind and label on to twinBytes(), and keepTwinOffRunFiles() throws when an entry's path
 * collides.
 */
#include "run/twin_files.h"

#include <algorithm>
#include <optional>

#include "base/file_label.h"
#include "base/fixed_text.h"
#include "base/run_error.h"
#include "bulletin/html_twin.h"

namespace torva {
namespace {

constexpr std::string_view kFiguresName = "torva.json";

// Where the file's name starts in `path`: after its last directory
// separator, or after a Windows drive ("C:DAILY.ANS").
std::size_t nameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos) return separator + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// At least one capital is required, so an extension such as ".1" or a lone "." counts as not upper
// case and gets the suffix as written.
bool hasUpperCaseLettersOnly(std::string_view text) {
  const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
  return std::any_of(text.begin(), text.end(), isUpper) &&
         std::none_of(text.begin(), text.end(), isLower);
}

std::string_view suffixOf(TwinKind kind) {
  switch (kind) {
    case TwinKind::kAscii:
      return ".asc";
    case TwinKind::kUtf8:
      return ".utf8.ans";
    case TwinKind::kHtml:
      return ".html";
    case TwinKind::kJson:
      break;
  }
  // The figures take a whole file name rather than a suffix, which is why twinPathBeside() leaves
  // the stem out for them.
  return kFiguresName;
}

// Whether `a` and `b` name one file: by their text, or by the identity of
// the file both reach.
bool sameFile(const std::string& a, const std::string& b, FileSystem& files) {
  // Equal text settles it first, so two equal paths match even where identityOf() gives nothing;
  // with differing text, a missing identity on either side means different files.
  if (a == b) return true;
  const std::optional<FileIdentity> identity = files.identityOf(a);
  return identity && identity == files.identityOf(b);
}

[[noreturn]] void refuseTwin(const RunFileEntry& twin, std::string because) {
  throw std::move(RunError(error::kAlreadyOpen)
                      .about("cannot write " + twin.subject, twin.path.text)
                      .because(std::move(because))
                      .hinting("line 10 of torva.cfg names each twin from its bulletin's path, "
                               "daily.asc beside daily.ans: give each bulletin a name of its own "
                               "ending in .ans"));
}

}  // namespace

// For "out/DAILY.ANS" and kUtf8 the directory is "out/", the stem "DAILY" and the extension
// ".ANS", so the result is "out/DAILY.UTF8.ANS".
std::string twinPathBeside(std::string_view bulletinPath, TwinKind kind) {
  const std::size_t start = nameStart(bulletinPath);
  const std::string_view directory = bulletinPath.substr(0, start);
  const std::string_view name = bulletinPath.substr(start);
  const std::size_t dot = name.rfind('.');
  // A dot that opens the name starts no extension: ".ans" is all stem, and its ASCII twin is
  // ".ans.asc".
  const bool hasExtension = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
  const bool upper = hasExtension && hasUpperCaseLettersOnly(name.substr(dot));
  const std::string_view suffix = suffixOf(kind);
  const std::string own = upper ? upperCase(suffix) : std::string(suffix);
  if (kind == TwinKind::kJson) return std::string(directory) + own;
  return std::string(directory) + std::string(stem) + own;
}

void addTwinFiles(const RunConfig& config, std::vector<RunFileEntry>& files) {
  using Role = RunFileEntry::Role;
  // A list of its own, since the push_back below may move the elements of `files` while the loops
  // still refer to bulletins.
  const std::vector<RunFileEntry> bulletins = filesOf(files, Role::kBulletin);
  for (const TwinKind kind : config.twins) {
    const std::string what(twinEntry(kind).what);
    const auto add = [&](const RunFileEntry& bulletin, std::string_view label,
                         std::string subject) {
      files.push_back({FilePath(twinPathBeside(bulletin.path.text, kind)), std::move(subject),
                       bulletin.origin, Role::kTwin, label, nullptr, kind, bulletin.path});
    };
    if (kind == TwinKind::kJson) {
      add(bulletins.front(), "both", "the " + what);
      continue;
    }
    for (const RunFileEntry& bulletin : bulletins) {
      add(bulletin, bulletin.label,
          "the " + what + " of the " + std::string(bulletin.label) + " bulletin");
    }
  }
}

void keepTwinOffRunFiles(const RunFileEntry& twin, std::span<const RunFileEntry> earlier,
                         std::span<const RunFileEntry> bulletins, const FileGuard& guard,
                         FileSystem& files) {
  const std::string& path = twin.path.text;
  twin.fileLabel().run([&] {
    try {
      guard.checkOutput(path);
    } catch (RunError& failure) {
      failure.doing("cannot write");
      throw;
    }
  });
  for (const RunFileEntry& bulletin : bulletins) {
    if (sameFile(path, bulletin.path.text, files)) refuseTwin(twin, "it is " + bulletin.subject);
  }
  const auto oneFile = [&](const RunFileEntry& bulletin) {
    return sameFile(bulletin.path.text, bulletins.front().path.text, files);
  };
  // Where both bulletins are "daily.ans", both ASCII twins are "daily.asc"; without this return
  // the second would be refused.
  if (std::all_of(bulletins.begin(), bulletins.end(), oneFile)) return;
  // `earlier` must not hold `twin` itself, which would match by its own path.
  for (const RunFileEntry& other : earlier) {
    if (sameFile(path, other.path.text, files)) {
      refuseTwin(twin, "it is " + other.subject + " as well");
    }
  }
}

std::string twinBytes(const RunFileEntry& twin, const TwinSources& sources) {
  // The label "both" selects the monthly bytes here, but the figures are made without them.
  const bool daily = twin.label == "daily";
  const std::string& ans = daily ? sources.daily : sources.monthly;
  std::string_view date = trimmedRight(sources.figures.date.dateText.view());
  // For a blank date the search gives npos; the min() cuts that to the size, as remove_prefix()
  // must not pass the end.
  date.remove_prefix(std::min(date.find_first_not_of(' '), date.size()));
  switch (twin.twinKind) {
    case TwinKind::kAscii:
      return asciiTwin(ans);
    case TwinKind::kUtf8:
      return utf8Twin(ans);
    case TwinKind::kHtml:
      return htmlTwin(ans, daily ? "Daily Echo/Net mail Activity for " + std::string(date)
                                 : "Echo/Net mail Activity by Area for " + std::string(date));
    case TwinKind::kJson:
      break;
  }
  return figuresJson(sources.figures);
}

}  // namespace torva
