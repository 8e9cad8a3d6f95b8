/*
 * Keeps files in a map from normalized path to a shared node, so that several names and open files
 * can lead to the same bytes, locks and planned faults. An open normalizes its path, checks that
 * it can be reached, finds or makes the node, and hands out an object only when no fault or lock
 * refuses it. That object marks its hold in the node and takes the mark back when it is done.
 * Failures meant for the run are RunErrors, while a test's own mistakes raise std::logic_error.
 * Open files refer to the file system's clock, so the file system must outlive them.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace torva::test {
namespace {

// The device number of every file in memory.
constexpr std::uint64_t kMemoryDevice = 0x6d656d;

// `path` without its "." and its ".." (each taking out the name before it)
// and without a repeated slash: "./a//b/../c" is "a/c".
std::string normal(const std::string& path) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(at, end - at);
    // A ".." with no name left to take out is kept, so "../../a" stays as it is and "a/../../b"
    // becomes "../b".
    if (name == ".." && !names.empty() && names.back() != "..") {
      names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    // After the last name this is size + 1, which ends the loop; a path ending in a slash gives
    // one more, empty name, which is dropped.
    at = end + 1;
  }
  std::string joined = !path.empty() && path.front() == '/' ? "/" : "";
  for (const std::string& name : names) {
    joined += (joined.empty() || joined == "/" ? "" : "/") + name;
  }
  // "sub/.." comes to "." and not to nothing; only an empty path stays empty, which
  // checkReachable() relies on to refuse it.
  return joined.empty() && !path.empty() ? "." : joined;
}

// The directory of "a/b" is "a"; a name without a slash gives the empty string, which the callers
// take as the top directory.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Shared by the opens and replace(): the number and reason are the same for both, and `forOutput`
// picks the hint alone.
[[noreturn]] void failHeld(bool forOutput) {
  RunError failure(error::kAccessDenied);
  failure.because("another program holds a lock on it")
      .hinting(forOutput ? "another program has it open: one showing or editing it (a node showing "
                           "it to a caller, an editor), or a second TORVA"
                         : "it is open for writing in another program");
  throw failure;
}

using Node = MemoryFileSystem::Node;
using FileClock = std::function<std::int64_t()>;

// The file changed now: stamped with the clock's time, or one change later.
void stamp(Node& node, const FileClock& clock) {
  // Without a clock the time only counts up by one, from the start that write() gave the file.
  node.modified = clock ? clock() : node.modified + 1;
}

// One open of a node, or a part of one. It shares ownership of the node, so it still reads and
// writes the same bytes after the name has been removed or given to another file.
class MemoryOpenFile final : public OpenFile {
 public:
  // An open of the whole of `node`, counted among its readers or writers;
  // or, with `part`, a part of it read at offsets.
  MemoryOpenFile(std::shared_ptr<Node> node, const FileClock& clock, bool forOutput, bool part)
      : node_(std::move(node)),
        clock_(clock),
        forOutput_(forOutput),
        part_(part),
        regularSize_(node_->kind == FileKind::kRegular ? node_->bytes.size() : 0) {
    // A part takes no lock of its own and does not show in openCount(); abandon() must leave the
    // counts alone for it in the same way.
    if (part_) return;
    ++(forOutput_ ? node_->writers : node_->readers);
  }
  ~MemoryOpenFile() override { abandon(); }

  std::optional<FileIdentity> identity() const override { return node_->identity; }
  FileKind kind() const override { return node_->kind; }
  // Taken when the file was opened: bytes appended since are not in it, and a part repeats the
  // size its parent had.
  std::uint64_t regularSize() const override { return regularSize_; }

  std::size_t read(std::span<char> buffer) override {
    // The end of a part is met here, before readAt(), so such a read is not counted against
    // `goodReads`. It also keeps the subtraction below from wrapping round: with 8 of 10 bytes
    // read, a buffer of 4 is cut to 2.
    if (offset_ >= limit_) return 0;
    if (limit_ - offset_ < buffer.size()) {
      buffer = buffer.first(static_cast<std::size_t>(limit_ - offset_));
    }
    const std::size_t n = readAt(offset_, buffer);
    offset_ += n;
    return n;
  }
  // Leaves `offset_` alone and does not look at `limit_`; both belong to read().
  std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const override {
    requireOpen();
    // Takes the number and counts up in one atomic step, so parts read from several threads each
    // get their own. With `goodReads` at 2, the reads numbered 0 and 1 pass and the third raises
    // the fault.
    const std::size_t count = node_->reads++;
    if (node_->faults.read && count >= node_->faults.goodReads) throw *node_->faults.read;
    // A read at the end has been counted by now and can raise the fault too. Returning here also
    // keeps the size minus the offset below from wrapping round.
    if (node_->kind == FileKind::kNullDevice || offset >= node_->bytes.size()) return 0;
    const std::size_t n = std::min({buffer.size(), node_->faults.mostPerRead,
                                    static_cast<std::size_t>(node_->bytes.size() - offset)});
    std::memcpy(buffer.data(), node_->bytes.data() + offset, n);
    return n;
  }
  void limitReading(std::uint64_t end) override { limit_ = end; }
  // `begin` and `end` are offsets in the whole file. The parent must be open now, but the part has
  // its own open flag and can be read after the parent is closed.
  std::unique_ptr<OpenFile> openPart(std::uint64_t begin,
                                     std::optional<std::uint64_t> end) const override {
    requireOpen();
    auto part = std::make_unique<MemoryOpenFile>(node_, clock_, false, true);
    part->offset_ = begin;
    part->limit_ = end.value_or(kNoLimit);
    part->regularSize_ = regularSize_;
    return part;
  }

  void writeAll(std::span<const char> bytes) override {
    requireOpen();
    if (node_->kind == FileKind::kNullDevice) return;
    std::size_t fits = bytes.size();
    const FileFaults& faults = node_->faults;
    // With room for 10 bytes, a first write of 24 stores 10 and a later one at offset 10 stores
    // none. `room` counts from the start of the file and means nothing unless a write fault is
    // set.
    if (faults.write && offset_ + fits > faults.room) {
      fits = faults.room > offset_ ? static_cast<std::size_t>(faults.room - offset_) : 0;
    }
    std::string& kept = node_->bytes;
    // Only ever grows the file: a write inside the present bytes replaces them in place.
    if (kept.size() < offset_ + fits) kept.resize(static_cast<std::size_t>(offset_ + fits));
    std::memcpy(kept.data() + offset_, bytes.data(), fits);
    offset_ += fits;
    stamp(*node_, clock_);
    // Comes last, so that what fitted is stored and stamped before the fault is raised.
    if (fits < bytes.size()) throw *faults.write;
  }

  void close() override {
    requireOpen();
    const bool whole = !part_;
    // The count is given back before a close fault is raised, so a file that fails to close is
    // still released. A second close() is refused by requireOpen().
    abandon();
    if (whole && node_->faults.close) throw *node_->faults.close;
  }
  void abandon() override {
    // Makes a repeated call harmless: the destructor comes here after close() too, and a second
    // decrement would spoil the counts the locks rest on.
    if (!open_) return;
    open_ = false;
    if (!part_) --(forOutput_ ? node_->writers : node_->readers);
  }

 private:
  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

  void requireOpen() const {
    if (!open_) throw std::logic_error("a file in memory used after its close");
  }

  std::shared_ptr<Node> node_;
  // A reference to the file system's own member, so a clock that a test sets later also applies to
  // files already open.
  const FileClock& clock_;
  bool forOutput_;
  bool part_;
  bool open_ = true;
  std::uint64_t regularSize_;
  std::uint64_t offset_ = 0;
  std::uint64_t limit_ = kNoLimit;
};

// The file as a run holds it for itself, until it lets it go.
class MemoryKeptFile final : public KeptFile {
 public:
  explicit MemoryKeptFile(std::shared_ptr<Node> node) : node_(std::move(node)) {
    node_->kept = true;
  }
  // Clears the mark on the node it was made with, even if another file has taken the name since.
  ~MemoryKeptFile() override { node_->kept = false; }

  std::uint64_t size() override { return node_->bytes.size(); }
  std::string readFirst(std::size_t most) override {
    // Uses the same counter as readAt(), so reads through a kept file use up `goodReads` too.
    const std::size_t count = node_->reads++;
    if (node_->faults.read && count >= node_->faults.goodReads) throw *node_->faults.read;
    return node_->bytes.substr(0, most);
  }
  FileIdentity identity() const override { return node_->identity; }

 private:
  std::shared_ptr<Node> node_;
};

}  // namespace

// Puts a new node in the map and does not touch the old one: open files and other names of the old
// file keep its bytes, and the new file starts without faults or locks.
void MemoryFileSystem::write(const std::string& path, std::string bytes, FileKind kind) {
  auto node = std::make_shared<Node>();
  node->identity = {kMemoryDevice, nextIndex_};
  // The shift leaves 2^32 changes between one file and the next: the first starts at 4294967296
  // and the second at 8589934592, so a later file stays later while the earlier one counts up.
  node->modified = clock ? clock() : static_cast<std::int64_t>(nextIndex_) << 32;
  ++nextIndex_;
  node->kind = kind;
  node->bytes = std::move(bytes);
  files_[normal(path)] = std::move(node);
}

// Makes this one directory and not its parents; checkReachable() looks only at the directory
// directly above a file.
void MemoryFileSystem::makeDirectory(const std::string& path) { directories_.insert(normal(path)); }

void MemoryFileSystem::link(const std::string& existing, const std::string& name) {
  // Both names share one node, and with it the identity, faults, locks and open counts.
  files_[normal(name)] = nodeAt(existing);
}

// A name that is not there is no error, and an open file does not prevent it.
void MemoryFileSystem::remove(const std::string& path) { files_.erase(normal(path)); }

void MemoryFileSystem::append(const std::string& path, std::string_view bytes) {
  if (!exists(path)) {
    write(path, std::string(bytes));
    // write() has stamped the new file, so going on would call the clock twice for one change.
    return;
  }
  const std::shared_ptr<Node> node = nodeAt(path);
  node->bytes += bytes;
  stamp(*node, clock);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  const std::shared_ptr<Node> node = nodeAt(from);
  // Both names are checked before the map changes, so a refused rename leaves everything in place.
  refuseIfOpen(from, "renamed");
  if (exists(to)) refuseIfOpen(to, "renamed over");
  // Erased before it is put back, so that renaming a file to its own name does not lose it.
  files_.erase(normal(from));
  files_[normal(to)] = node;
}

void MemoryFileSystem::copy(const std::string& from, const std::string& to) {
  std::string copied = nodeAt(from)->bytes;
  if (!exists(to)) {
    write(to, std::move(copied));
    return;
  }
  const std::shared_ptr<Node> node = nodeAt(to);
  node->bytes = std::move(copied);
  stamp(*node, clock);
}

void MemoryFileSystem::resize(const std::string& path, std::uint64_t size) {
  const std::shared_ptr<Node> node = nodeAt(path);
  node->bytes.resize(static_cast<std::size_t>(size));
  stamp(*node, clock);
}

void MemoryFileSystem::setModified(const std::string& path, std::int64_t modified) {
  nodeAt(path)->modified = modified;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  return files_.contains(normal(path));
}

std::string MemoryFileSystem::bytes(const std::string& path) const { return nodeAt(path)->bytes; }

// The faults belong to the node there now. Once write() puts another file at the path, they have
// to be set again through a new call.
FileFaults& MemoryFileSystem::faults(const std::string& path) { return nodeAt(path)->faults; }

// The prefix is compared with normalized paths, so it must be written that way: "./log" would
// match nothing.
FileFaults& MemoryFileSystem::faultsOfNewFiles(const std::string& prefix) {
  return newFileFaults_[prefix];
}

void MemoryFileSystem::holdElsewhere(const std::string& path, bool held) {
  nodeAt(path)->heldElsewhere = held;
}

int MemoryFileSystem::openCount(const std::string& path) const {
  const auto& node = nodeAt(path);
  return node->readers + node->writers;
}

// For the calls a test makes itself, where a missing file is a mistake in the test. The opens look
// in the map themselves and raise a RunError.
std::shared_ptr<Node> MemoryFileSystem::nodeAt(const std::string& path) const {
  const auto found = files_.find(normal(path));
  if (found == files_.end()) throw std::logic_error("no file in memory at " + path);
  return found->second;
}

void MemoryFileSystem::refuseIfOpen(const std::string& path, const char* change) const {
  const std::shared_ptr<Node> node = nodeAt(path);
  if (node->readers > 0 || node->writers > 0 || node->kept) {
    throw std::logic_error(path + " is " + change + " while it is open, which Windows refuses");
  }
}

// Expects a path that normal() has been through, as it compares the text directly with the names
// in `directories_`.
void MemoryFileSystem::checkReachable(const std::string& path) const {
  if (path.empty()) throw RunError(error::kIllegalName).because("no path is given");
  const std::string directory = directoryOf(path);
  if (!directory.empty() && !directories_.contains(directory)) {
    throw RunError(error::kNoDirectory).because("no such directory");
  }
  if (directories_.contains(path)) throw RunError(error::kAccessDenied).because("is a directory");
}

void MemoryFileSystem::checkChangeable(const std::string& path) const {
  checkReachable(path);
  const std::string directory = directoryOf(path);
  // The top directory is empty text from directoryOf() but "." in `readOnlyDirectories`.
  if (readOnlyDirectories.contains(directory.empty() ? "." : directory)) {
    throw RunError(error::kAccessDenied).because("permission denied");
  }
}

void MemoryFileSystem::makeNew(const std::string& path, std::string bytes) {
  write(path, std::move(bytes));
  // The map goes in text order, where a prefix comes before its longer forms, so the longest one
  // that matches is applied last and wins. Its faults replace the others whole.
  for (const auto& [prefix, faults] : newFileFaults_) {
    if (path.starts_with(prefix)) files_.at(path)->faults = faults;
  }
}

std::string MemoryFileSystem::temporaryNameBeside(const std::string& path) {
  std::string digits = std::to_string(nextSuffix++);
  // Pads to eight digits: 1 becomes "00000001", and a longer number is left as it is. The suffix
  // moves on with each call, whether or not the name gets used.
  return path + ".tmp-" + std::string(8 - std::min<std::size_t>(8, digits.size()), '0') + digits;
}

std::unique_ptr<OpenFile> MemoryFileSystem::openInput(const std::string& given,
                                                      const FileAdmission& admit) {
  // Runs before any check, with the path as the caller spelt it, so what it changes is seen by all
  // that follows.
  if (beforeOpen) beforeOpen(given);
  const std::string path = normal(given);
  checkReachable(path);
  const auto found = files_.find(path);
  if (found == files_.end()) throw RunError(error::kFileNotFound).because("no such file");
  const std::shared_ptr<Node> node = found->second;
  if (node->faults.open) throw *node->faults.open;
  // Admission comes before the locks, so a file that `admit` refuses gives its error and not the
  // one for a held file.
  if (admit) admit(node->identity);
  if (node->heldElsewhere || node->writers > 0) failHeld(false);
  return std::make_unique<MemoryOpenFile>(node, clock, false, false);
}

// As on a disk, a missing file is made before it is looked at, and an
// existing one cut only once it has been admitted and locked.
std::unique_ptr<OpenFile> MemoryFileSystem::openOutput(const std::string& given,
                                                       const FileAdmission& admit) {
  if (beforeOpen) beforeOpen(given);
  const std::string path = normal(given);
  checkReachable(path);
  if (const auto found = files_.find(path); found != files_.end() && found->second->faults.open) {
    throw *found->second->faults.open;
  }
  if (!files_.contains(path)) {
    // Asked only when a file has to be made: an existing file in a read-only directory can still
    // be written.
    checkChangeable(path);
    makeNew(path, "");
  }
  const std::shared_ptr<Node> node = files_.at(path);
  if (admit) admit(node->identity);
  // Must stay ahead of the clear below, so that a refused open leaves the old bytes.
  if (node->heldElsewhere || node->writers > 0 || node->readers > 0) failHeld(true);
  if (node->kind == FileKind::kRegular) {
    node->bytes.clear();
    stamp(*node, clock);
  }
  return std::make_unique<MemoryOpenFile>(node, clock, true, false);
}

// Makes nothing and looks at neither locks nor faults, so an open can still fail after it.
void MemoryFileSystem::probeOutput(const std::string& given) {
  const std::string path = normal(given);
  checkReachable(path);
  if (!files_.contains(path)) checkChangeable(path);
}

std::optional<FileIdentity> MemoryFileSystem::identityOf(const std::string& path) {
  const auto found = files_.find(normal(path));
  if (found == files_.end()) return std::nullopt;
  return found->second->identity;
}

std::optional<FileStamp> MemoryFileSystem::stampOf(const std::string& path) {
  const auto found = files_.find(normal(path));
  if (found == files_.end()) return std::nullopt;
  return FileStamp{found->second->bytes.size(), found->second->modified};
}

FileKind MemoryFileSystem::kindAt(const std::string& given) {
  const std::string path = normal(given);
  if (path == "." || directories_.contains(path)) return FileKind::kDirectory;
  const auto found = files_.find(path);
  return found == files_.end() ? FileKind::kMissing : found->second->kind;
}

// As the system holds a file, for one run at a time: another's hold, or
// this one's, refuses it with 065.
std::unique_ptr<KeptFile> MemoryFileSystem::openKept(const std::string& given,
                                                     IfMissing ifMissing) {
  if (beforeOpen) beforeOpen(given);
  const std::string path = normal(given);
  checkReachable(path);
  if (!files_.contains(path)) {
    if (ifMissing == IfMissing::kNothing) return nullptr;
    checkChangeable(path);
    makeNew(path, "");
  }
  const std::shared_ptr<Node> node = files_.at(path);
  // Comes after makeNew(), so a file made just now can raise the faults set for new files.
  if (node->faults.open) throw *node->faults.open;
  if (node->heldElsewhere || node->kept) {
    throw std::move(RunError(error::kAccessDenied).because("another TORVA holds it"));
  }
  return std::make_unique<MemoryKeptFile>(node);
}

// A name that is taken is passed over, whatever is there; a fault of the new
// file stops it as a full disk would, and the file goes again.
NewFile MemoryFileSystem::writeTemporaryBeside(const std::string& given, std::string_view bytes) {
  const std::string path = normal(given);
  constexpr int kTries = 8;
  for (int tries = 0; tries < kTries; ++tries) {
    const std::string name = temporaryNameBeside(path);
    checkChangeable(name);
    if (files_.contains(name) || directories_.contains(name)) continue;
    // Made through makeNew() so that the faults set for new files with this prefix apply.
    makeNew(name, "");
    const std::shared_ptr<Node> node = files_.at(name);
    const FileFaults& faults = node->faults;
    // `failure` refers into the node's own faults; `node` keeps them alive once the name is
    // erased.
    const auto failRemoving = [&](const RunError& failure) {
      files_.erase(name);
      throw failure;
    };
    if (faults.open) failRemoving(*faults.open);
    // All or nothing, unlike writeAll(): with room for 10 bytes, 10 pass and 11 fail, and no part
    // of them is kept.
    if (faults.write && bytes.size() > faults.room) failRemoving(*faults.write);
    node->bytes = std::string(bytes);
    if (faults.close) failRemoving(*faults.close);
    // The identity goes along so that replace() and removeQuietly() can tell this file from
    // another put at its name.
    return {name, node->identity};
  }
  throw std::move(RunError(error::kOtherFailure).because("every name tried was taken"));
}

// As on Windows, no file is renamed over one that is open, but for the run's
// own hold, which is let go first.
void MemoryFileSystem::replace(const NewFile& from, const std::string& given, KeptFile* held) {
  const std::string to = normal(given);
  checkChangeable(to);
  const auto found = files_.find(normal(from.path));
  if (found == files_.end() || found->second->identity != from.identity) {
    throw std::move(RunError(error::kAlreadyOpen)
                        .because("another program put another file in the place of the new "
                                 "file " +
                                 from.path + " meanwhile"));
  }
  if (const auto there = files_.find(to); there != files_.end()) {
    const Node& old = *there->second;
    // A kept file may be replaced only by a caller that hands in the hold on that same file;
    // without it, or with a hold on another file, the replace is refused.
    const bool heldHere = old.kept && !(held != nullptr && held->identity() == old.identity);
    if (old.heldElsewhere || old.readers > 0 || old.writers > 0 || heldHere) failHeld(true);
  }
  // Copied out first, because erasing makes `found` invalid. The refusals all come before this, so
  // after one the new file is still there for another try.
  const std::shared_ptr<Node> node = found->second;
  files_.erase(found);
  files_[to] = node;
}

void MemoryFileSystem::removeQuietly(const NewFile& file) noexcept {
  const auto found = files_.find(normal(file.path));
  // Removes the name only while it still leads to the file that was made; a missing name or
  // another file there is left as it is.
  if (found != files_.end() && found->second->identity == file.identity) files_.erase(found);
}

// Goes through making, renaming and removing with two temporary names and never touches the file
// at `given`. It uses up two suffixes when the first name is free.
void MemoryFileSystem::probeReplaceBeside(const std::string& given) {
  const std::string path = normal(given);
  const NewFile made = writeTemporaryBeside(path, {});
  const NewFile renamed{temporaryNameBeside(path), made.identity};
  if (files_.contains(renamed.path)) {
    removeQuietly(made);
    throw std::move(RunError(error::kOtherFailure).because("the second name was taken"));
  }
  files_[renamed.path] = files_.at(made.path);
  files_.erase(made.path);
  removeQuietly(renamed);
}

std::vector<std::string> MemoryFileSystem::namesIn(const std::string& directory) {
  std::vector<std::string> names;
  const std::string normalDirectory = normal(directory);
  // directoryOf() gives empty text for names in the top directory, so "." has to become that to
  // match.
  const std::string in = normalDirectory == "." ? std::string() : normalDirectory;
  const auto add = [&](const std::string& path) {
    // Only direct entries match: in "sub", "sub/old.log" gives "old.log" and "sub/a/b" is left
    // out.
    if (directoryOf(path) == in) names.push_back(path.substr(in.empty() ? 0 : in.size() + 1));
  };
  for (const auto& [path, node] : files_) add(path);
  for (const std::string& path : directories_) add(path);
  // Files come first and directories after them, each in path order, so the whole is not sorted. A
  // directory that does not exist gives an empty list.
  return names;
}

}  // namespace torva::test
