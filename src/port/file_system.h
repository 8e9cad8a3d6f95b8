#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torva {

// Which file on which device: two paths name the same file exactly when their
// identities are equal.
// On POSIX systems the device and the inode, on Windows the volume serial
// number and the file index.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// How large a file is and when it was last written (nanoseconds since 1970).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};

// What a path leads to, as far as the run cares: a file, or something that
// takes or gives bytes in its place.
enum class FileKind {
  kMissing,  // nothing there yet
  kRegular,  // a file on a disk
  kDirectory,
  kFifo,  // a FIFO or a named pipe: bytes pass to a program reading it
  kSocket,
  kDevice,      // a terminal, a serial line, a printer
  kNullDevice,  // /dev/null, NUL: takes every byte and keeps none, gives none
};

// Told what an open reached, by its identity where it has one, before the
// file is locked or cut: it raises to refuse the file, which is then released
// as it was found.
using FileAdmission = std::function<void(const std::optional<FileIdentity>&)>;

// What the record files need of one open file. Every failure is raised as a
// RunError with its number; nothing here reports a failure any other way.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // Releases the file without reporting anything, as abandon() does.
  virtual ~OpenFile() = default;

  // Which file is open; nothing for what has no identity of a file (a
  // Windows device or pipe).
  virtual std::optional<FileIdentity> identity() const = 0;
  virtual FileKind kind() const = 0;
  // The size of a regular file when it was opened; 0 for anything else.
  virtual std::uint64_t regularSize() const = 0;

  // Reads into `buffer` as much as one read gives from the reading position
  // on; returns the count, 0 at the end of the file or of the reading limit.
  virtual std::size_t read(std::span<char> buffer) = 0;
  // Reads into `buffer` at `offset`, leaving the reading position alone.
  virtual std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const = 0;
  // Reading stops at byte `end` of the file, as if it ended there.
  virtual void limitReading(std::uint64_t end) = 0;
  // A second reader of the bytes from `begin` up to `end` (or the end of the
  // file), as if they were a file of their own, which reads side by side with
  // this one. This file must stay open while the part is.
  virtual std::unique_ptr<OpenFile> openPart(std::uint64_t begin,
                                             std::optional<std::uint64_t> end) const = 0;

  // Writes all of `bytes` or raises.
  virtual void writeAll(std::span<const char> bytes) = 0;

  // Releases the file; raises if that fails. What the file was (identity,
  // kind, size) stays known.
  virtual void close() = 0;
  // Releases the file after a failure, reporting nothing.
  virtual void abandon() = 0;
};

// A file that a run keeps for the next one, open and held by this run alone
// until it is let go (the object's end). Every failure is raised as a
// RunError with its number.
class KeptFile {
 public:
  KeptFile() = default;
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;
  virtual ~KeptFile() = default;

  // The size of the file now.
  virtual std::uint64_t size() = 0;
  // The file's first bytes, at most `most` of them: the whole of a shorter
  // file.
  virtual std::string readFirst(std::size_t most) = 0;
  virtual FileIdentity identity() const = 0;
};

// What openKept() does where no file is.
enum class IfMissing {
  kNothing,      // nothing is opened
  kCreateEmpty,  // an empty file is made (never through a link), and held
};

// A file this run made new, by its path and by which file it is: the path
// may come to name another file, put there by another program meanwhile.
struct NewFile {
  std::string path;
  FileIdentity identity;
};

// Where the record files open their files: the system's own disks, or in the
// tests a set of files in memory. The system's is FileSystem::system().
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens an existing file for reading: others may read it but not hold it
  // for writing. `admit`, when given, is asked about the file opened before it
  // is locked.
  virtual std::unique_ptr<OpenFile> openInput(const std::string& path,
                                              const FileAdmission& admit) = 0;
  // Creates the file or opens an existing one without cutting it, asks
  // `admit` (when given) about the file actually opened, holds it for itself,
  // and only then cuts it to length 0: a file that is refused or held by
  // another program (065) is left as it was.
  virtual std::unique_ptr<OpenFile> openOutput(const std::string& path,
                                               const FileAdmission& admit) = 0;
  // Raises what openOutput(path) would raise for a missing or unwritable
  // directory, a directory in the file's place or a file that may not be
  // written, without creating or changing anything.
  virtual void probeOutput(const std::string& path) = 0;
  // The identity of the file at `path`, if one exists there.
  virtual std::optional<FileIdentity> identityOf(const std::string& path) = 0;
  // What is at `path`, found without opening it.
  virtual FileKind kindAt(const std::string& path) = 0;
  // The size of the file at `path` and when it was last written; nothing
  // when there is no file there.
  virtual std::optional<FileStamp> stampOf(const std::string& path) = 0;

  // Opens the file at `path` and holds it for this run alone: a file another
  // run holds is refused with 065. Where there is no file at `path`, nothing
  // is opened, or with IfMissing::kCreateEmpty an empty file is made there
  // and held, so that a second run meanwhile finds it held.
  virtual std::unique_ptr<KeptFile> openKept(const std::string& path, IfMissing ifMissing) = 0;
  // Makes a new file beside `path`, named as `path` with a suffix no other
  // program can guess or make first ("history.txt.tmp-3f09a1c2"): it is
  // never a file, link or FIFO that was there already. Writes `bytes` as the
  // whole of it and has them on the disk before it returns. A failure after
  // the file was made removes it again.
  virtual NewFile writeTemporaryBeside(const std::string& path, std::string_view bytes) = 0;
  // Puts the new file `from` in the place of the one at `to`, in one step:
  // the path `to` names the old file or the new one, never a mix. The change
  // is on the disk before it returns. Just before, `from.path` must still
  // name the file `from` made; another file there is refused with 141 and
  // left where it is. `held`, when given, is the file at `to` as this run
  // holds it (openKept()); where the system renames no file over an open
  // one, it is let go first.
  virtual void replace(const NewFile& from, const std::string& to, KeptFile* held) = 0;
  // Removes the new file `file`, if its path still names it; reports
  // nothing.
  virtual void removeQuietly(const NewFile& file) noexcept = 0;
  // Raises what writeTemporaryBeside(path) and a replace() beside `path`
  // would raise for a missing directory or one where no file may be made or
  // renamed: makes a new file beside `path`, renames it to a second new name
  // and removes it. Nothing else is made or changed.
  virtual void probeReplaceBeside(const std::string& path) = 0;
  // The names of the entries of `directory` ("." for the current one);
  // none when it cannot be read.
  virtual std::vector<std::string> namesIn(const std::string& directory) = 0;

  // The files of the system the program runs on (port/system_file.h).
  static FileSystem& system();
};

}  // namespace torva
