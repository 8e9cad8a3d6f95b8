#include "passes/rotated_logs.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace torva {
namespace {

using Scheme = RotatedName::Scheme;

constexpr std::array<std::string_view, 7> kCompressions = {".gz",  ".bz2",  ".xz", ".zst",
                                                           ".lz4", ".lzma", ".Z"};
// Up to this many digits a suffix is a rotation's number; from this many on,
// a date or a time (20260115, 1768435200).
constexpr std::size_t kMostNumberDigits = 5;
constexpr std::size_t kLeastDateDigits = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// A number of a rotation: "1", "12"; its key, the number itself.
std::optional<std::string> numberIn(std::string_view text) {
  if (!allDigits(text) || text.size() > kMostNumberDigits) return std::nullopt;
  const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  return std::string(text.substr(first));
}

// A date or time as dateformat writes it: digits, with "-", "_" or "." between
// them ("20260115", "2026-01-15", "20260115-1300"); its key, the digits.
std::optional<std::string> dateIn(std::string_view text) {
  if (text.empty() || !isDigit(text.front()) || !isDigit(text.back())) return std::nullopt;
  std::string digits;
  for (char c : text) {
    if (isDigit(c)) {
      digits += c;
    } else if (c != '-' && c != '_' && c != '.') {
      return std::nullopt;
    }
  }
  if (digits.size() < kLeastDateDigits) return std::nullopt;
  return digits;
}

bool isSeparator(char c) { return c == '-' || c == '_' || c == '.'; }

// Whether `key` of the scheme is newer than `other`.
bool newerKey(Scheme scheme, const std::string& key, const std::string& other) {
  // Both are digits without leading zeros (numbers) or of one form (dates).
  const auto less = [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  };
  return scheme == Scheme::kNumbered ? less(key, other) : less(other, key);
}

RotatedName classify(std::string_view text, int numberedGroup) {
  RotatedName found;
  if (const auto number = numberIn(text)) {
    found.scheme = Scheme::kNumbered;
    found.key = *number;
    found.group = numberedGroup;
  } else if (const auto date = dateIn(text)) {
    found.scheme = Scheme::kDated;
    found.key = *date;
  }
  return found;
}

}  // namespace

RotatedName rotatedNameOf(std::string_view name, std::string_view logName,
                          std::string_view pattern) {
  RotatedName found;
  if (name == logName) return found;
  bool compressed = false;
  for (std::string_view suffix : kCompressions) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      name.remove_suffix(suffix.size());
      compressed = true;
      break;
    }
  }
  if (!pattern.empty()) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
      if (name == pattern) found.scheme = Scheme::kOther;
    } else {
      const std::string_view head = pattern.substr(0, star);
      const std::string_view tail = pattern.substr(star + 1);
      if (name.size() >= head.size() + tail.size() && name.starts_with(head) &&
          name.ends_with(tail)) {
        found = classify(name.substr(head.size(), name.size() - head.size() - tail.size()), 1);
        if (found.scheme == Scheme::kNone) found.scheme = Scheme::kOther;
      }
    }
    if (found.scheme != Scheme::kNone) found.compressed = compressed;
    return found;
  }
  // tosser.log.1, tosser.log-20260115, enigma-bbs.log.0
  if (name.size() > logName.size() + 1 && name.starts_with(logName) &&
      isSeparator(name[logName.size()])) {
    found = classify(name.substr(logName.size() + 1), 1);
    if (found.scheme == Scheme::kNumbered && name[logName.size()] != '.') found = {};
  }
  // sbbsecho.0.log, and dateext's with its extension: tosser-20260115.log
  const std::size_t dot = logName.rfind('.');
  if (found.scheme == Scheme::kNone && dot != std::string_view::npos && dot > 0) {
    const std::string_view stem = logName.substr(0, dot);
    const std::string_view extension = logName.substr(dot);
    if (name.size() > logName.size() + 1 && name.starts_with(stem) && name.ends_with(extension) &&
        isSeparator(name[stem.size()])) {
      found = classify(name.substr(stem.size() + 1, name.size() - logName.size() - 1), 2);
      if (found.scheme == Scheme::kNumbered && name[stem.size()] != '.') found = {};
    }
  }
  if (found.scheme != Scheme::kNone) found.compressed = compressed;
  return found;
}

std::vector<RotatedLog> findRotatedLogs(FileSystem& files, const std::string& logPath,
                                        std::string_view pattern) {
  namespace fs = std::filesystem;
  const fs::path log(logPath);
  const std::string logName = log.filename().string();
  const fs::path directory = log.has_parent_path() ? log.parent_path() : fs::path(".");

  struct Found {
    RotatedLog log;
    RotatedName name;
  };
  // Each scheme, and each form of numbering, in an order of its own.
  std::vector<std::vector<Found>> orders;
  const auto orderOf = [&](const RotatedName& name) -> std::vector<Found>& {
    const std::size_t index =
        static_cast<std::size_t>(name.scheme) * 4 + static_cast<std::size_t>(name.group);
    if (orders.size() <= index) orders.resize(index + 1);
    return orders[index];
  };
  for (const std::string& entry : files.namesIn(directory.string())) {
    const RotatedName name = rotatedNameOf(entry, logName, pattern);
    if (name.scheme == Scheme::kNone) continue;
    // Beside the log as its path spells it, with its own separator.
    const std::string path = logPath.substr(0, logPath.size() - logName.size()) + entry;
    if (files.kindAt(path) != FileKind::kRegular) continue;
    const std::optional<FileStamp> stamp = files.stampOf(path);
    if (!stamp) continue;
    orderOf(name).push_back({{path, *stamp, name.compressed}, name});
  }
  for (std::vector<Found>& order : orders) {
    std::sort(order.begin(), order.end(), [](const Found& a, const Found& b) {
      if (a.name.scheme != Scheme::kOther && a.name.key != b.name.key) {
        return newerKey(a.name.scheme, a.name.key, b.name.key);
      }
      // The same place in the scheme (tosser.log.2 and tosser.log.2.gz), or
      // no order of its own: the newer file first.
      if (a.log.stamp.modified != b.log.stamp.modified)
        return a.log.stamp.modified > b.log.stamp.modified;
      return a.log.path < b.log.path;
    });
  }
  // The orders merged: of the files next in each, the most recently written.
  std::vector<RotatedLog> merged;
  std::vector<std::size_t> next(orders.size(), 0);
  for (;;) {
    const Found* newest = nullptr;
    std::size_t from = 0;
    for (std::size_t k = 0; k < orders.size(); ++k) {
      if (next[k] == orders[k].size()) continue;
      const Found& candidate = orders[k][next[k]];
      if (newest == nullptr || candidate.log.stamp.modified > newest->log.stamp.modified) {
        newest = &candidate;
        from = k;
      }
    }
    if (newest == nullptr) return merged;
    merged.push_back(newest->log);
    ++next[from];
  }
}

}  // namespace torva
