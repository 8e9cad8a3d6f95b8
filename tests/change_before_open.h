/*
 * Forwards each file operation to the system's own files, with one hook in front of the calls that
 * open a file. The three opens go through changeBefore, which runs the change the first time the
 * chosen path comes by. Probes, stamps, and identity and kind lookups pass straight on without
 * setting it off, so what a run learned from them can be out of date by the time it opens the
 * file.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "port/file_system.h"

namespace torva::test {

// The system's files with what another program could do between the checks
// made on a path and its open: `change` runs, once, just before `path` is
// opened. Handed to the run in place of FileSystem::system().
class ChangeBeforeOpen : public FileSystem {
 public:
  ChangeBeforeOpen(std::string path, std::function<void()> change)
      : path_(std::move(path)), change_(std::move(change)) {}

  // False after a run means the path was never opened and the change never ran, so a test that
  // does not check this could pass without having tried anything.
  bool done() const { return done_; }

  std::unique_ptr<OpenFile> openInput(const std::string& path,
                                      const FileAdmission& admit) override {
    changeBefore(path);
    return system().openInput(path, admit);
  }
  std::unique_ptr<OpenFile> openOutput(const std::string& path,
                                       const FileAdmission& admit) override {
    changeBefore(path);
    return system().openOutput(path, admit);
  }
  void probeOutput(const std::string& path) override { system().probeOutput(path); }
  std::optional<FileIdentity> identityOf(const std::string& path) override {
    return system().identityOf(path);
  }
  FileKind kindAt(const std::string& path) override { return system().kindAt(path); }
  std::optional<FileStamp> stampOf(const std::string& path) override {
    return system().stampOf(path);
  }
  std::unique_ptr<KeptFile> openKept(const std::string& path, IfMissing ifMissing) override {
    changeBefore(path);
    return system().openKept(path, ifMissing);
  }
  NewFile writeTemporaryBeside(const std::string& path, std::string_view bytes) override {
    return system().writeTemporaryBeside(path, bytes);
  }
  void replace(const NewFile& from, const std::string& to, KeptFile* held) override {
    system().replace(from, to, held);
  }
  void removeQuietly(const NewFile& file) noexcept override { system().removeQuietly(file); }
  void probeReplaceBeside(const std::string& path) override { system().probeReplaceBeside(path); }
  std::vector<std::string> namesIn(const std::string& directory) override {
    return system().namesIn(directory);
  }

 private:
  void changeBefore(const std::string& path) {
    // Paths are compared as text: "./a.log" does not match "a.log", so the path has to be spelled
    // as the run passes it.
    if (path != path_ || done_) return;
    // Set before the call, so that an open of the same path made through this object by the change
    // itself does not run it again.
    done_ = true;
    change_();
  }

  std::string path_;
  std::function<void()> change_;
  bool done_ = false;
};

}  // namespace torva::test
