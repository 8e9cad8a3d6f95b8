#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver_rig.h"
#include "memory_file_system.h"
#include "passes/history_pass.h"
#include "port/clock.h"
#include "record/record_reader.h"
#include "test_support.h"
#include "traffic/report_date.h"

namespace torva::test {

// The process's time zone set to `zone` (if any) for as long as this lives.
class TimeZoneFor {
 public:
  explicit TimeZoneFor(const char* zone) : zone_(zone) {
    if (zone_ == nullptr) return;
    const char* before = std::getenv("TZ");
    if (before != nullptr) before_ = before;
    setTimeZoneVariable(zone_);
  }
  ~TimeZoneFor() {
    if (zone_ != nullptr) setTimeZoneVariable(before_ ? before_->c_str() : nullptr);
  }
  TimeZoneFor(const TimeZoneFor&) = delete;
  TimeZoneFor& operator=(const TimeZoneFor&) = delete;

 private:
  const char* zone_;
  std::optional<std::string> before_;
};

// The files of a scene: the seam its runs open them through, and what the
// tosser, logrotate and the sysop do to them beside the runs, by name.
class SceneFiles {
 public:
  SceneFiles() = default;
  SceneFiles(const SceneFiles&) = delete;
  SceneFiles& operator=(const SceneFiles&) = delete;
  virtual ~SceneFiles() = default;

  virtual FileSystem& seam() = 0;
  // The file's bytes made `bytes`: a file already there stays that file.
  virtual void write(const std::string& name, std::string_view bytes) = 0;
  // False when the file may not be written, as on Windows while it is read.
  virtual bool append(const std::string& name, std::string_view bytes) = 0;
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // A copy at `to`, in the place of what was there.
  virtual void copy(const std::string& from, const std::string& to) = 0;
  virtual void resize(const std::string& name, std::uint64_t size) = 0;
  virtual void remove(const std::string& name) = 0;
  virtual void makeDirectory(const std::string& name) = 0;
  // A second name for the file at `existing`, as a hard link.
  virtual void link(const std::string& existing, const std::string& name) = 0;
  // The file last written at `modified` (nanoseconds since 1970).
  virtual void setModified(const std::string& name, std::int64_t modified) = 0;
  virtual bool exists(const std::string& name) = 0;
  // The file's bytes; none when there is no file.
  virtual std::string read(const std::string& name) = 0;
  virtual std::uint64_t size(const std::string& name) = 0;
  // The names in the scene's directory.
  virtual std::vector<std::string> names() = 0;
};

// The files in memory, stamped by the scene's clock at each change, the
// runs' own writes too.
class MemorySceneFiles final : public SceneFiles {
 public:
  explicit MemorySceneFiles(std::function<std::int64_t()> clock) {
    files_.clock = std::move(clock);
  }

  FileSystem& seam() override { return files_; }
  void write(const std::string& name, std::string_view bytes) override {
    if (files_.exists(name)) files_.resize(name, 0);
    files_.append(name, bytes);
  }
  bool append(const std::string& name, std::string_view bytes) override {
    files_.append(name, bytes);
    return true;
  }
  void rename(const std::string& from, const std::string& to) override { files_.rename(from, to); }
  void copy(const std::string& from, const std::string& to) override { files_.copy(from, to); }
  void resize(const std::string& name, std::uint64_t size) override { files_.resize(name, size); }
  void remove(const std::string& name) override { files_.remove(name); }
  void makeDirectory(const std::string& name) override { files_.makeDirectory(name); }
  void link(const std::string& existing, const std::string& name) override {
    files_.link(existing, name);
  }
  void setModified(const std::string& name, std::int64_t modified) override {
    files_.setModified(name, modified);
  }
  bool exists(const std::string& name) override { return files_.exists(name); }
  std::string read(const std::string& name) override {
    return files_.exists(name) ? files_.bytes(name) : std::string();
  }
  std::uint64_t size(const std::string& name) override { return files_.stampOf(name)->size; }
  std::vector<std::string> names() override { return files_.namesIn("."); }

  MemoryFileSystem& memory() { return files_; }

 private:
  MemoryFileSystem files_;
};

// The system's files, in a scratch directory made the current one; a file's
// time is the scene's clock only where the scene sets it.
class DiskSceneFiles final : public SceneFiles {
 public:
  FileSystem& seam() override { return FileSystem::system(); }
  void write(const std::string& name, std::string_view bytes) override { writeFile(name, bytes); }
  bool append(const std::string& name, std::string_view bytes) override {
    std::ofstream file(name, std::ios::binary | std::ios::app);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return static_cast<bool>(file);
  }
  void rename(const std::string& from, const std::string& to) override {
    std::filesystem::rename(from, to);
  }
  void copy(const std::string& from, const std::string& to) override {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }
  void resize(const std::string& name, std::uint64_t size) override {
    std::filesystem::resize_file(name, size);
  }
  void remove(const std::string& name) override { std::filesystem::remove(name); }
  void makeDirectory(const std::string& name) override { std::filesystem::create_directory(name); }
  void link(const std::string& existing, const std::string& name) override {
    std::filesystem::create_hard_link(existing, name);
  }
  void setModified(const std::string& name, std::int64_t modified) override {
    using namespace std::chrono;
    using FileTime = std::filesystem::file_time_type;
    std::filesystem::last_write_time(
        name, time_point_cast<FileTime::duration>(
                  FileTime::clock::from_sys(sys_time<nanoseconds>(nanoseconds(modified)))));
  }
  bool exists(const std::string& name) override { return std::filesystem::exists(name); }
  std::string read(const std::string& name) override { return readFile(name); }
  std::uint64_t size(const std::string& name) override { return std::filesystem::file_size(name); }
  std::vector<std::string> names() override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  TempDir dir_;
};

// Runs on files of their own: the log as the tosser writes and rotates it,
// runs with a history after each step, and beside them one run without a
// history over the lines written so far, one file after the other, whose
// bulletins the history's must equal byte for byte. Each change of a file is
// a second after the one before, as on a board, where a run and a rotation
// are never in the same instant. The files are in memory, or with onDisk the
// system's own in a scratch directory, for what the system itself does.
class HistoryScene {
 public:
  // How the log is rotated: the names the rotated logs get.
  enum class Scheme {
    kNumbered,      // logrotate: tosser.log.1 the newest
    kDated,         // logrotate's dateext: tosser.log-20270101
    kSbbsEcho,      // SBBSecho's own: sbbsecho.0.log the newest
    kEnigma,        // ENiGMA's logger: tosser.log.0 the newest
    kCopyTruncate,  // logrotate's copytruncate: a copy as tosser.log.1, the log emptied
  };
  // What the runs take: line 8's format, the date, the time zone, line 9's
  // rotated=, and the rotation, whose scheme names the log; and where the
  // files are.
  struct Settings {
    std::string format = {};
    CalendarDate today = {1995, 1, 5};
    const char* timeZone = nullptr;
    std::string rotated = {};
    Scheme scheme = Scheme::kNumbered;
    std::string echoList =
        crlf({"NET.DEV        Network development", "LOCAL.CHAT     Local chat"});
    bool onDisk = false;
  };

  explicit HistoryScene(Scheme scheme = Scheme::kNumbered, bool onDisk = false)
      : HistoryScene(Settings{.scheme = scheme, .onDisk = onDisk}) {}
  explicit HistoryScene(Settings settings)
      : settings_(std::move(settings)),
        zone_(settings_.timeZone),
        files_(makeFiles()),
        scheme_(settings_.scheme),
        log_(scheme_ == Scheme::kSbbsEcho ? "sbbsecho.log" : "tosser.log") {
    files_->write("echo.lst", settings_.echoList);
    files_->write(log_, "");
    touch(log_);
  }

  SceneFiles& files() { return *files_; }
  // The files in memory; nothing on the disk.
  MemoryFileSystem* memory() {
    auto* inMemory = dynamic_cast<MemorySceneFiles*>(files_.get());
    return inMemory != nullptr ? &inMemory->memory() : nullptr;
  }
  FileSystem& seam() { return files_->seam(); }
  std::string read(const std::string& name) { return files_->read(name); }
  bool exists(const std::string& name) { return files_->exists(name); }

  // False when the log may not be written, as on Windows while it is read.
  bool append(const std::string& bytes, std::string name = "") {
    if (name.empty()) name = log_;
    if (!files_->append(name, bytes)) return false;
    written_ += bytes;
    touch(name);
    return true;
  }
  void touch(const std::string& name) {
    clock_ += kSecond;
    files_->setModified(name, clock_);
  }

  // The name of the `k`th newest rotated log (1 the newest).
  std::string rotatedName(int k) const {
    switch (scheme_) {
      case Scheme::kSbbsEcho:
        return "sbbsecho." + std::to_string(k - 1) + ".log";
      case Scheme::kEnigma:
        return log_ + "." + std::to_string(k - 1);
      case Scheme::kDated:
        return log_ + "-202701" + std::string(k + rotations_ > 10 ? "" : "0") +
               std::to_string(rotations_ + 1 - k);
      default:
        return log_ + "." + std::to_string(k);
    }
  }
  // The scheme's rotation; for a line in flight, `rest` is what the tosser
  // writes of it afterwards, into the file it holds open.
  void rotateAs(const std::string& rest = "") {
    if (scheme_ != Scheme::kDated) {
      for (int k = rotations_; k >= 1; --k) files_->rename(rotatedName(k), rotatedName(k + 1));
    }
    ++rotations_;
    if (scheme_ == Scheme::kCopyTruncate) {
      copyTruncate(rotatedName(1));
      if (!rest.empty()) append(rest);
      return;
    }
    rotateTo(rotatedName(1));
    if (!rest.empty()) append(rest, rotatedName(1));
  }
  // The log moved aside under `name`, and a new one started.
  void rotateTo(const std::string& name) {
    files_->rename(log_, name);
    files_->write(log_, "");
    touch(log_);
  }
  // logrotate's copytruncate: a copy of the log as `name`, the log emptied.
  void copyTruncate(const std::string& name) {
    files_->copy(log_, name);
    touch(name);
    files_->resize(log_, 0);
    touch(log_);
  }
  // A new log where the old one was, with the old one's unread lines gone.
  void replace(const std::string& bytes) {
    files_->remove(log_);
    written_ = read_;
    append(bytes);
  }

  // A run with the history, then the one without, over what the runs so far
  // have counted: every line written, but a last one without its line end.
  void runAndCompare(const char* step = "", const std::string& log = "") {
    SCOPED_TRACE(step);
    writeConfig(log.empty() ? log_ : log, "daily.ans", "monthly.ans", historyLine());
    ASSERT_EQ(run(), 0) << errors_.str();
    said_ = errors_.str();
    if (files_->exists(history_)) touch(history_);
    read_ = written_.substr(0, written_.find_last_of("\r\n") + 1);
    files_->write("whole.log", read_);
    writeConfig("whole.log", "daily.ref", "monthly.ref", "");
    ASSERT_EQ(run(), 0) << errors_.str();
    EXPECT_EQ(read("daily.ans"), read("daily.ref"));
    EXPECT_EQ(read("monthly.ans"), read("monthly.ref"));
  }

  std::string historyLine() const {
    return history_ + (settings_.rotated.empty() ? "" : " rotated=" + settings_.rotated);
  }
  void writeConfig(std::string_view log, std::string_view daily, std::string_view monthly,
                   std::string_view history) {
    files_->write("torva.cfg",
                  crlf({"Y", "settings", log, daily, monthly, "", "", settings_.format, history}));
  }

  int run() { return run(settings_.today); }
  int run(CalendarDate today) {
    rig_.clear();
    return rig_.run(today);
  }
  int check() {
    rig_.clear();
    return rig_.check(settings_.today);
  }

  // The history pass of a run up to its save, with `meanwhile` done after the
  // log was opened and `afterStep` given to the save.
  void passOnly(const std::function<void()>& meanwhile,
                std::function<void(std::string_view)> afterStep = {}) {
    HistoryPass pass(seam(), history_, log_, "squish");
    Warnings warnings;
    pass.load(warnings);
    RecordReader log(seam(), kInputRecordLength);
    log.openInput(FilePath(std::string_view(log_)));
    meanwhile();
    pass.read(log, makeReportDate(settings_.today), warnings);
    log.close();
    pass.afterStep = std::move(afterStep);
    pass.save();
  }

  static constexpr std::int64_t kSecond = 1'000'000'000;

  Settings settings_;
  TimeZoneFor zone_;
  // When the last change of a file was, in nanoseconds since 1970: on the
  // disk a day after now, later than any file a run writes itself; in memory
  // in 2030, after every day the runs take for today.
  std::int64_t clock_ =
      settings_.onDisk
          ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                .count()
          : std::int64_t{1'893'456'000} * kSecond;  // 1 January 2030
  std::unique_ptr<SceneFiles> files_;
  DriverRig rig_{files_->seam(), "FidoNet 1:234/567"};
  FakeConsole& console_ = rig_.console;
  std::ostringstream& out_ = rig_.out;
  std::ostringstream& errors_ = rig_.errors;
  Scheme scheme_;
  std::string log_;
  std::string history_ = "history.txt";
  int rotations_ = 0;
  std::string written_;  // every byte written to the logs, in the order of the logs
  std::string read_;     // what the runs so far counted
  std::string said_;     // what the last run with the history wrote to standard error

 private:
  std::unique_ptr<SceneFiles> makeFiles() {
    if (settings_.onDisk) return std::make_unique<DiskSceneFiles>();
    return std::make_unique<MemorySceneFiles>([this] { return clock_ += kSecond; });
  }
};

}  // namespace torva::test
