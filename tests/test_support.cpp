#include "test_support.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/fixed_text.h"
#include "base/run_error.h"
#include "record/record_reader.h"
#include "record/record_writer.h"

namespace torva::test {

// Tries random names until one is new: create_directory returns false for a directory that already
// exists, and the loop then draws another name, up to 100 times. Other failures throw from the
// call itself.
TempDir::TempDir() : previous_(std::filesystem::current_path()) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "torva-test-";
    // The subtraction leaves out the closing null of the array, so only the 36 letters and digits
    // are drawn.
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    path_ = scratchBase() / name;
    if (std::filesystem::create_directory(path_)) {
      std::filesystem::current_path(path_);
      return;
    }
  }
  throw std::runtime_error("no scratch directory could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The directory is left before it is removed, because Windows does not delete a process's
  // current directory. Both calls take an error code, since an exception must not leave a
  // destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::string path = file(name);
  writeFile(path, bytes);
  return path;
}

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty text and no error, just like an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Only a CR LF pair ends a line. Text after the last pair is dropped, so "a\r\nb" gives just "a",
// and a lone line feed stays inside its line.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Replaces whatever the file held, and writes the bytes without translating line ends.
void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CurrentDirectory::CurrentDirectory(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

CurrentDirectory::~CurrentDirectory() { std::filesystem::current_path(previous_); }

LineSource::LineSource(std::vector<std::string> lines, std::size_t length)
    : lines_(std::move(lines)), length_(length) {}

// Pads or cuts each line to length_. The read after the last line sets atEnd_ and returns blanks;
// one more read throws. The view points into record_ and holds only until the next read.
std::string_view LineSource::readNext() {
  if (atEnd_) throw RunError(error::kReadAfterEnd);
  atEnd_ = next_ == lines_.size();
  record_ = atEnd_ ? std::string() : lines_[next_++].substr(0, length_);
  // Tells whether the part cut off held more than blanks: with a length of 5, "abcdefg" sets it
  // and "abcde  " does not. next_ has already moved on, hence the - 1.
  restHeldText_ = !atEnd_ && lines_[next_ - 1].find_first_not_of(' ', length_) != std::string::npos;
  record_.resize(length_, ' ');
  return record_;
}

void BytesSink::writeLine(std::string_view bytes) {
  // Leaves room for two bytes for each byte of the record and two more; encode returns the length
  // it really used, and the rest is cut off.
  std::string encoded(2 * recordLength_ + 2, '\0');
  encoded.resize(RecordWriter::encode(bytes, recordLength_, encoded.data()));
  bytes_ += encoded;
}

// Pairs each record's text, without its trailing blanks, with the status after the read. The read
// that meets the end is recorded too, so even empty input gives one entry. `dir` is declared first
// and so outlives the reader that has a file open in it.
Records readRecords(std::string_view bytes, std::size_t length) {
  TempDir dir;
  RecordReader file(FileSystem::system(), length);
  file.openInput(FilePath(dir.write("in.txt", bytes)));
  Records records;
  do {
    file.readNext();
    std::string text(trimmedRight(file.recordView()));
    records.emplace_back(text, std::string(file.status().view()));
  } while (!file.atEnd());
  file.close();
  return records;
}

std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// Only a RunError is caught; any other exception passes through to the caller. An empty result
// means that the step ran to its end.
std::optional<RunError> runErrorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const RunError& failure) {
    return failure;
  }
  return std::nullopt;
}

// The third line of torva.cfg names the log written below. LOCAL.CHAT is missing from echo.lst,
// and the last log line lies in December, so the board covers an unlisted area and traffic of
// another month.
void writeSmallBoard(const TempDir& dir) {
  dir.write("echo.lst", crlf({"NET.DEV        Network development"}));
  dir.write("torva.cfg", crlf({"Y", "TORVA settings", "tosser.log", "daily.ans", "monthly.ans"}));
  dir.write("tosser.log",
            crlf({": 03 Jan 10:00:00         NET.DEV         Toss=1111  Sent=0522  Dupe=0010",
                  "! 02 Jan 11:00:00 bad packet",
                  ": 05 Jan 23:14:40         NET.DEV         Toss=0000  Sent=0045  Dupe=0002",
                  ": 05 Jan 23:15:02         LOCAL.CHAT      Toss=0123  Sent=0000  Dupe=0000",
                  ": 05 Dec 23:59:59         LOCAL.CHAT      Toss=0999  Sent=0999  Dupe=0999"}));
}

// Returns -1 when the step raises no RunError.
int errorNumberOf(const std::function<void()>& step) {
  const std::optional<RunError> failure = runErrorOf(step);
  return failure ? failure->number() : -1;
}

}  // namespace torva::test

namespace torva {

// GoogleTest finds this function through the namespace of ActivityTally, so it has to stay in
// torva and not in torva::test.
void PrintTo(const ActivityTally& tally, std::ostream* out) {
  *out << "{received today " << tally.receivedToday << ", month " << tally.receivedMonth
       << "; sent today " << tally.sentToday << ", month " << tally.sentMonth << "; dupes today "
       << tally.dupesToday << ", month " << tally.dupesMonth << "; bad packets today "
       << tally.badPacketsToday << ", month " << tally.badPacketsMonth << "; last received \""
       << tally.lastReceivedTime.view() << "\"" << (tally.receivedTimeSet ? "" : " (unset)")
       << ", last sent \"" << tally.lastSentTime.view() << "\""
       << (tally.sentTimeSet ? "" : " (unset)");
  for (std::size_t n = 1; n <= kSlotCount; ++n) {
    const AreaCounts& area = tally.area(n);
    // Slots whose counts are all zero are left out to keep the message short.
    if (area == AreaCounts{}) continue;
    *out << "; slot " << n << ": received " << area.receivedToday << "/" << area.receivedMonth
         << ", sent " << area.sentToday << "/" << area.sentMonth;
  }
  *out << "}";
}

namespace test {

// Reports the first difference only, in the order totals, times, slots; an empty text means that
// the tallies agree.
std::string tallyDifference(const ActivityTally& a, const ActivityTally& b) {
  const auto differs = [](const std::string& field, const auto& x, const auto& y) {
    std::ostringstream text;
    text << field << ": " << x << " against " << y;
    return text.str();
  };
  // A total that is added to ActivityTally needs a row here, or a difference in it goes unnoticed.
  const struct {
    const char* name;
    std::uint64_t ActivityTally::*field;
  } totals[] = {{"receivedToday", &ActivityTally::receivedToday},
                {"receivedMonth", &ActivityTally::receivedMonth},
                {"sentToday", &ActivityTally::sentToday},
                {"sentMonth", &ActivityTally::sentMonth},
                {"dupesToday", &ActivityTally::dupesToday},
                {"dupesMonth", &ActivityTally::dupesMonth},
                {"badPacketsToday", &ActivityTally::badPacketsToday},
                {"badPacketsMonth", &ActivityTally::badPacketsMonth}};
  for (const auto& total : totals) {
    if (a.*total.field != b.*total.field)
      return differs(total.name, a.*total.field, b.*total.field);
  }
  // The flag is compared along with the time but not printed, so a report showing the same time
  // twice means that only the flags differ.
  if (!(a.lastReceivedTime == b.lastReceivedTime) || a.receivedTimeSet != b.receivedTimeSet) {
    return differs("lastReceivedTime", a.lastReceivedTime.view(), b.lastReceivedTime.view());
  }
  if (!(a.lastSentTime == b.lastSentTime) || a.sentTimeSet != b.sentTimeSet) {
    return differs("lastSentTime", a.lastSentTime.view(), b.lastSentTime.view());
  }
  const struct {
    const char* name;
    std::uint64_t AreaCounts::*field;
  } counters[] = {{"receivedToday", &AreaCounts::receivedToday},
                  {"receivedMonth", &AreaCounts::receivedMonth},
                  {"sentToday", &AreaCounts::sentToday},
                  {"sentMonth", &AreaCounts::sentMonth}};
  // Slots are numbered from 1 up to and including kSlotCount. A mismatch reads like "slot 3
  // sentToday: 4 against 5".
  for (std::size_t n = 1; n <= kSlotCount; ++n) {
    for (const auto& counter : counters) {
      const std::uint64_t x = a.area(n).*counter.field;
      const std::uint64_t y = b.area(n).*counter.field;
      if (x != y) return differs("slot " + std::to_string(n) + " " + counter.name, x, y);
    }
  }
  return "";
}

}  // namespace test

}  // namespace torva
