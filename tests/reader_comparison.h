#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/run_error.h"
#include "record/read_each_line.h"
#include "reference_reader.h"
#include "test_support.h"

namespace torva::test {

// Reads the file `path` that holds `bytes` with `file` (bound, closed) in
// both ways a file is read, record by record and in one pass over the whole
// file, against the byte-by-byte reference. Returns what first differed, or
// an empty text when everything agreed: the same records with the same
// statuses, the same lines going on past their records, an end that comes,
// and 146 for a read after it.
inline std::string firstDifference(RecordReader& file, const std::string& path,
                                   std::string_view bytes) {
  const std::size_t length = file.recordLength();
  file.openInput(FilePath(path));
  ReferenceReader reference(bytes, length);
  for (std::size_t read = 0;; ++read) {
    if (read > bytes.size() + 1) return "the reader does not come to an end";
    const auto [record, status] = reference.next();
    file.readNext();
    if (file.status().view() != status) return "status of record " + std::to_string(read);
    if (file.recordView() != record) return "bytes of record " + std::to_string(read);
    if (file.lineGoesOn() != reference.goesOn())
      return "line end of record " + std::to_string(read);
    if (status == "10") break;
  }
  const int number = errorNumberOf([&] { file.readNext(); });
  if (number != error::kReadAfterEnd) return "a read after the end gave " + std::to_string(number);
  file.close();

  // What differs between a line a pass gave and the reference's record,
  // numbered `line`; `standIn` admits an empty line in the record's place.
  const auto lineDifference = [&](std::string_view line, const std::string& record,
                                  const std::string& status, bool referenceGoesOn,
                                  bool standIn) -> std::string {
    std::string padded(line);
    padded.resize(length, ' ');
    if (status == "10" || file.status().view() != status) return "status of line ";
    if (line.size() > length || (padded != record && !standIn)) return "bytes of line ";
    if (file.lineGoesOn() != referenceGoesOn) return "line end of line ";
    return "";
  };
  // What a pass left when the reference still had records, or the file no end.
  const auto endDifference = [&](ReferenceReader& rest) -> std::string {
    if (rest.next().second != "10") return "lines missed at the end";
    if (file.status().view() != "10") return "no end after the pass";
    return "";
  };

  file.openInput(FilePath(path));
  ReferenceReader again(bytes, length);
  std::size_t lines = 0;
  std::string difference;
  file.readEachLine([&](std::string_view line) {
    const auto [record, status] = again.next();
    if (difference.empty()) {
      const std::string found = lineDifference(line, record, status, again.goesOn(), false);
      if (!found.empty()) difference = found + std::to_string(lines);
    }
    ++lines;
  });
  if (difference.empty()) difference = endDifference(again);
  file.close();
  if (!difference.empty()) return difference + " of the pass over the whole file";

  // The pass for a visit that counts only lines marked ':' or '!': the same
  // records, but for an empty one in place of a record with tabs that
  // cannot count (its first byte is neither mark), or in place of the rest
  // of a line none of whose records can, and the same line ends all
  // through; in each way of passing whole windows of lines over.
  const auto unmarked = [](const std::string& record) {
    return !record.empty() && record.front() != ':' && record.front() != '!';
  };
  using Way = LineDecoder::WindowWay;
  for (const Way way : {Way::kChosen, Way::kPlainStarts, Way::kTabStops}) {
    LineDecoder::setWindowWay(way);
    file.openInput(FilePath(path));
    ReferenceReader marked(bytes, length);
    lines = 0;
    file.readEachLine<':', '!'>([&](std::string_view line) {
      auto [record, status] = marked.next();
      bool standIn = line.empty() && unmarked(record);
      while (standIn && !file.lineGoesOn() && marked.goesOn()) {
        std::tie(record, status) = marked.next();
        standIn = unmarked(record) && status == "00";
      }
      if (difference.empty()) {
        const std::string found = lineDifference(line, record, status, marked.goesOn(), standIn);
        if (!found.empty()) difference = found + std::to_string(lines);
      }
      ++lines;
    });
    LineDecoder::setWindowWay(Way::kChosen);
    if (difference.empty()) difference = endDifference(marked);
    file.close();
    if (!difference.empty()) {
      static constexpr const char* kWays[] = {"", ", windows by their lines' plain starts",
                                              ", windows by their tab stops"};
      return difference + " of the pass for marked lines" + kWays[static_cast<int>(way)];
    }
  }
  return "";
}

// Reads the file `path` that holds `bytes` in the parts the reader cuts it
// into, parts of `smallest` bytes or more, each through a reader of its own
// in one pass, one part after the other up to one that ends at a Ctrl-Z,
// against the byte-by-byte reference of the whole file. Returns what first
// differed, or an empty text when the parts followed each other from the
// first byte to the last and gave the same records with the same statuses.
inline std::string firstPartDifference(const std::string& path, std::string_view bytes,
                                       std::size_t length, std::uint64_t smallest) {
  RecordReader whole(FileSystem::system(), length);
  whole.openInput(FilePath(path));
  const std::vector<FilePart> parts = whole.parts(48, smallest);
  ReferenceReader reference(bytes, length);
  std::string difference;
  for (std::size_t k = 0; k < parts.size() && difference.empty(); ++k) {
    const std::string where = "part " + std::to_string(k) + " of " + std::to_string(parts.size());
    if (parts[k].begin != (k == 0 ? 0 : parts[k - 1].end.value_or(0)) ||
        parts[k].end.has_value() != (k + 1 < parts.size())) {
      return where + " does not follow the one before";
    }
    RecordReader reader(FileSystem::system(), length, nullptr, RecordReader::kMinBufferSize);
    reader.openPart(whole, parts[k]);
    std::size_t lines = 0;
    reader.readEachLine([&](std::string_view line) {
      const auto [record, status] = reference.next();
      std::string padded(line);
      padded.resize(length, ' ');
      if (difference.empty() &&
          (status == "10" || reader.status().view() != status || line.size() > length ||
           padded != record || reader.lineGoesOn() != reference.goesOn())) {
        difference = "line " + std::to_string(lines) + " of " + where;
      }
      ++lines;
    });
    const bool ctrlZ = reader.endedAtCtrlZ();
    reader.close();
    if (ctrlZ) break;
  }
  whole.close();
  if (difference.empty() && reference.next().second != "10") difference = "lines missed at the end";
  return difference;
}

}  // namespace torva::test
