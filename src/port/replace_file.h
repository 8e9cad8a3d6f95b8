#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "port/system_file.h"

namespace torva {

// A file that a run keeps for the next one, held by one run at a time, and
// replaced as a whole in one step. Every failure is raised as a RunError with
// the number of its class. Each system has its own implementation file.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { release(); }

  // Opens the file at `path` and holds it for this run alone: a file another
  // run holds is refused with 065. Where there is no file at `path`, false,
  // or with `createMissing` an empty file made there, never through a link.
  bool open(const std::string& path, bool createMissing);
  // The size of the file now.
  std::uint64_t size() const;
  // The file's first bytes, at most `most` of them.
  std::string readFirst(std::size_t most) const;
  FileIdentity identity() const { return identity_; }
  bool isOpen() const { return handle_ != -1; }
  // Lets the file go; nothing is reported.
  void release() noexcept;

 private:
  bool openOnce(const std::string& path, bool createMissing);

  std::intptr_t handle_ = -1;
  FileIdentity identity_;
};

// Makes the file at `path` new, never following or opening what is there
// already, writes `bytes` as the whole of it and has them on the disk: its
// identity, or nothing when a file, link or anything else is at `path`,
// which is left as it was. A failure after the file was made removes it.
std::optional<FileIdentity> createDurably(const std::string& path, std::string_view bytes);

// Whether `path` names the file `made` itself, not a link to it.
bool namesFile(const std::string& path, const FileIdentity& made);

// Puts the new file `from` in the place of the one at `to`, in one step: the
// path `to` names the old file or the new one, never a mix. The change is on
// the disk before it returns. `from.path` must name the file `from` made: any
// other is refused with 141. `held`, the file at `to` held by this run, is
// let go just before where the system renames no file over an open one
// (Windows), and kept held elsewhere.
void replaceFile(const NewFile& from, const std::string& to, HeldFile& held);

// Gives the new file `from` the name `to`, at which nothing is: the
// directory's names change, and nothing else.
void renameNewFile(const NewFile& from, const std::string& to);

// Removes the new file `file`, if its path still names it.
void removeNewFile(const NewFile& file) noexcept;

}  // namespace torva
