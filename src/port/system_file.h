#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "port/file_system.h"

namespace torva {

// The operating system's side of one open file, with the sharing the program
// asks for: a POSIX descriptor with an advisory lock, or a Windows handle
// opened with exactly that sharing. Every failure is raised as a RunError with
// the number of its class; nothing here reports a failure any other way. Each
// system has its own implementation file, chosen by the build; the record
// files reach it as an OpenFile of FileSystem::system().
class SystemFile {
 public:
  SystemFile() = default;
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  // Releases the descriptor without reporting anything; use close() to learn
  // whether closing worked.
  ~SystemFile();

  using Admission = FileAdmission;

  // Opens an existing file for reading: others may read it but not hold it
  // for writing. `admit`, when given, is asked about the file opened before
  // it is locked.
  void openInput(const std::string& path, const Admission& admit = nullptr);
  // Creates the file or opens an existing one without cutting it, asks
  // `admit` (when given) about the file actually opened, holds it for itself,
  // and only then cuts it to length 0: a file that is refused or held by
  // another process (065) is left as it was. The open itself never waits (for
  // a FIFO's reader, a serial line's carrier); writing afterwards may.
  void openOutput(const std::string& path, const Admission& admit = nullptr);

  // Opens a second reader of the bytes from `begin` up to `end` (or the end
  // of the file) of the file that `whole` has open, as if they were a file of
  // their own, which reads side by side with it. `whole` must stay open while
  // this one is.
  void openPart(const SystemFile& whole, std::uint64_t begin, std::optional<std::uint64_t> end);
  // Reading stops at byte `end` of the file, as if it ended there.
  void limitReading(std::uint64_t end) { limit_ = end; }

  // Which file is open; nothing for what has no identity of a file (a
  // Windows device or pipe).
  std::optional<FileIdentity> identity() const { return identity_; }
  FileKind kind() const { return kind_; }
  // The size of a regular file when it was opened; 0 for anything else.
  std::uint64_t regularSize() const { return regularSize_; }

  // Reads into `buffer` as much as one read gives; returns the count, 0 at
  // the end of the file or of the reading limit.
  std::size_t read(std::span<char> buffer) {
    if (offset_ >= limit_) return 0;
    if (limit_ - offset_ < buffer.size()) {
      buffer = buffer.first(static_cast<std::size_t>(limit_ - offset_));
    }
    const std::size_t n = readFromOffset(buffer.data(), buffer.size());
    offset_ += n;
    return n;
  }
  // Reads into `buffer` at `offset`, leaving the reading position alone.
  std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const {
    return readAt(offset, buffer.data(), buffer.size());
  }
  // Writes all of `bytes` or raises.
  void writeAll(std::span<const char> bytes) { writeAll(bytes.data(), bytes.size()); }
  // Releases the descriptor; raises if the system reports a failure.
  void close();
  // Releases the descriptor after a failure, reporting nothing.
  void abandon();

  // Raises what openOutput(path) would raise for a missing or unwritable
  // directory, a directory in the file's place or a file that may not be
  // written, without creating or changing anything.
  static void probeOutput(const std::string& path);

  // The identity of the file at `path`, if one exists there. On Windows a
  // stream of a file (log.txt:x) has the file's identity, whether the stream
  // exists or not.
  static std::optional<FileIdentity> identityOf(const std::string& path);
  // What is at `path`, found without opening it.
  static FileKind kindAt(const std::string& path);
  // The size of the file at `path` and when it was last written.
  static std::optional<FileStamp> stampOf(const std::string& path);
  // The device a name reserved by the system stands for, whatever its
  // directory or extension ("COM1" for c:\bbs\com1.ans), in capitals; empty
  // where the path names no such device, and always on POSIX systems.
  static std::string deviceNameIn(const std::string& path);

 private:
  // A POSIX descriptor or a Windows HANDLE; -1 is neither.
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

  void adopt(Handle handle);
  // Reads up to `size` bytes at offset_, the system's own way.
  std::size_t readFromOffset(char* buffer, std::size_t size);
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) const;
  void writeAll(const char* bytes, std::size_t size);

  Handle handle_ = kNoHandle;
  bool sharesHandle_ = false;  // a part of another file, read at offsets
  std::optional<FileIdentity> identity_;
  FileKind kind_ = FileKind::kMissing;
  std::uint64_t regularSize_ = 0;
  std::uint64_t offset_ = 0;        // the next byte read() takes
  std::uint64_t limit_ = kNoLimit;  // reading stops here
  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace torva
