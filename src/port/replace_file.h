#pragma once

#include <cstdint>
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

  // Opens the existing file at `path` and holds it for this run alone: a file
  // another run holds is refused with 065. False when there is no file at
  // `path`.
  bool open(const std::string& path);
  // The whole of the file.
  std::string readAll();
  FileIdentity identity() const { return identity_; }
  bool isOpen() const { return handle_ != -1; }
  // Lets the file go; nothing is reported.
  void release() noexcept;

 private:
  bool openOnce(const std::string& path);

  std::intptr_t handle_ = -1;
  FileIdentity identity_;
};

// Writes `bytes` as the whole of the file at `path`, created or emptied
// first, and has them on the disk before it returns.
void writeDurably(const std::string& path, std::string_view bytes);

// Puts the file at `from` in the place of the one at `to`, in one step: the
// path `to` names the old file or the new one, never a mix. The change is on
// the disk before it returns. `held`, the file at `to` held by this run, is
// let go just before where the system renames no file over an open one
// (Windows), and kept held elsewhere.
void replaceFile(const std::string& from, const std::string& to, HeldFile& held);

}  // namespace torva
