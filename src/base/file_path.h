#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torva {

// The width of a path's field in torva.cfg.
inline constexpr std::size_t kNameWidth = 35;

// A path as the run opens it: the characters of a 35-column field before its
// first space or NUL. A path that ran on past the field in its line is `cut`:
// only its start is known, and opening it is refused (error 004) rather than
// taking whatever file the start names. Where the path was given is the
// opener's to tell (RunFileEntry::origin).
struct FilePath {
  std::string text;
  bool cut = false;

  FilePath() = default;
  FilePath(std::string_view fixedName) : text(fixedName) {}  // NOLINT: implicit by design

  // The path of the field that starts `line`.
  static FilePath ofField(std::string_view line);
};

inline FilePath FilePath::ofField(std::string_view line) {
  const std::string_view field = line.substr(0, kNameWidth);
  FilePath path;
  path.text = field.substr(0, field.find_first_of(std::string_view(" \0", 2)));
  path.cut = path.text.size() == kNameWidth && line.size() > kNameWidth &&
             line[kNameWidth] != ' ' && line[kNameWidth] != '\0';
  return path;
}

}  // namespace torva
