#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "port/file_system.h"

namespace torva::test {

// What a file in memory does wrong, as a failing disk, a full one or a
// network drive gone away would: each fault is the RunError it raises.
struct FileFaults {
  // Every open of the file raises this.
  std::optional<RunError> open;
  // Reads succeed `goodReads` times (read and readAt alike, by every open of
  // the file), then each raises this.
  std::optional<RunError> read;
  std::size_t goodReads = 0;
  // The file takes `room` bytes; a write past them stores what fits and
  // raises this, as a full disk does.
  std::optional<RunError> write;
  std::uint64_t room = 0;
  // Closing the file raises this, after everything written has been kept.
  std::optional<RunError> close;
  // A read gives at most this many bytes, as a pipe or a slow device may.
  std::size_t mostPerRead = std::numeric_limits<std::size_t>::max();
};

// Files, directories and links held in memory, for tests of what the record
// files do with what a disk does: the paths are compared as text once their
// "." and ".." are taken out ("a/b" lies in the directory "a", "./a/../b" is
// "b"; a name without a slash lies in the top directory, which is always
// there). Locks are kept as the system keeps them: a file
// open for writing may not be opened again, one open for reading only for
// reading; a file held by another program may not be opened at all (065).
// Renames and replaces are refused as Windows refuses them, for a file this
// system has open (POSIX would allow them): what passes here passes on both.
// The parts of a file open for reading may be read from threads of their own;
// everything else is for one thread.
class MemoryFileSystem : public FileSystem {
 public:
  // Puts a file at `path` with `bytes` (what was there goes), of `kind`: a
  // new file, of an identity of its own.
  void write(const std::string& path, std::string bytes, FileKind kind = FileKind::kRegular);
  void makeDirectory(const std::string& path);
  // Gives the file at `existing` the second name `name`, as a hard link does.
  void link(const std::string& existing, const std::string& name);
  void remove(const std::string& path);

  // What another program does to the files beside a run, as a tosser,
  // logrotate or the sysop would; each change stamps the file it changes.
  // Adds `bytes` at the end of the file at `path`, or makes it with them: as
  // a program that takes no lock, whoever has the file open.
  void append(const std::string& path, std::string_view bytes);
  // Gives the file at `from` the name `to` in its place: the same file, of
  // the same identity and time (what was at `to` goes).
  void rename(const std::string& from, const std::string& to);
  // A copy of the file at `from` at `to`: a new file, unless one is there,
  // whose bytes are then replaced in place.
  void copy(const std::string& from, const std::string& to);
  // Cuts the file at `path` to `size` bytes in place, or fills it up to
  // them with NULs.
  void resize(const std::string& path, std::uint64_t size);
  // The file at `path` last written at `modified` (nanoseconds since 1970).
  void setModified(const std::string& path, std::int64_t modified);

  bool exists(const std::string& path) const;
  // The bytes of the file at `path`, which must be there.
  std::string bytes(const std::string& path) const;
  // The faults of the file at `path`, which must be there.
  FileFaults& faults(const std::string& path);
  // The faults that every file made from now on whose path starts with
  // `prefix` has, as a new file made on a failing disk would
  // ("torva.hst.tmp" for the new history).
  FileFaults& faultsOfNewFiles(const std::string& prefix);
  // Another program holds the file at `path` open, and locked.
  void holdElsewhere(const std::string& path, bool held = true);
  // How many of this system's opens of the file at `path` are open.
  int openCount(const std::string& path) const;

  // Runs with the path before each open: what another program could do
  // between the checks made on a path and its open.
  std::function<void(const std::string& path)> beforeOpen;
  // Directories in which no file may be made, renamed or removed, as with
  // permissions that allow reading alone (065).
  std::set<std::string> readOnlyDirectories;
  // The suffixes of the new files that writeTemporaryBeside() makes, in turn:
  // "00000001", "00000002" and so on, so that a test can make one first.
  std::uint32_t nextSuffix = 1;
  // When a file changes, the time it is stamped with (nanoseconds since
  // 1970): a clock of the test's own, called once for each change. Without
  // one, a count of the changes of the file, later for a file made later.
  std::function<std::int64_t()> clock;

  std::unique_ptr<OpenFile> openInput(const std::string& path, const FileAdmission& admit) override;
  std::unique_ptr<OpenFile> openOutput(const std::string& path,
                                       const FileAdmission& admit) override;
  void probeOutput(const std::string& path) override;
  std::optional<FileIdentity> identityOf(const std::string& path) override;
  std::optional<FileStamp> stampOf(const std::string& path) override;
  FileKind kindAt(const std::string& path) override;
  std::unique_ptr<KeptFile> openKept(const std::string& path, IfMissing ifMissing) override;
  NewFile writeTemporaryBeside(const std::string& path, std::string_view bytes) override;
  void replace(const NewFile& from, const std::string& to, KeptFile* held) override;
  void removeQuietly(const NewFile& file) noexcept override;
  void probeReplaceBeside(const std::string& path) override;
  std::vector<std::string> namesIn(const std::string& directory) override;

  // One file with all its names; shared by its open files.
  struct Node {
    FileIdentity identity;
    FileKind kind = FileKind::kRegular;
    std::int64_t modified = 0;
    std::string bytes;
    FileFaults faults;
    bool heldElsewhere = false;
    int readers = 0;
    int writers = 0;
    bool kept = false;  // held by this system's openKept()
    // Counted by the parts of a log too, which read side by side.
    std::atomic<std::size_t> reads = 0;
  };

 private:
  std::shared_ptr<Node> nodeAt(const std::string& path) const;
  // Raises, as Windows does, where the file at `path` is open here.
  void refuseIfOpen(const std::string& path, const char* change) const;
  // Raises what an open of `path` meets before it reaches a file: a missing
  // directory, a directory in the file's place.
  void checkReachable(const std::string& path) const;
  // Raises what making, renaming or removing a file at `path` meets: a
  // directory that `path` cannot be reached in, or may not be changed.
  void checkChangeable(const std::string& path) const;
  // A new file at `path`, where nothing is, with the faults of new files.
  void makeNew(const std::string& path, std::string bytes);
  std::string temporaryNameBeside(const std::string& path);

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::map<std::string, FileFaults> newFileFaults_;
  std::uint64_t nextIndex_ = 1;
};

}  // namespace torva::test
