#include "record/file_guard.h"

#include <utility>

#include "base/run_error.h"

namespace torva {

void FileGuard::checkPath(const FilePath& path) {
  if (path.cut) {
    throw RunError(error::kIllegalName)
        .because("the path runs past column 35 of " + path.origin)
        .hinting(
            "a path is at most 35 characters; a shorter name (a link, or a directory "
            "nearer the root) reaches the file");
  }
  if (path.text.empty() && !path.origin.empty()) {
    throw RunError(error::kIllegalName).because(path.origin + " gives no path");
  }
}

namespace {

RunError openMeanwhile(const std::string& subject) {
  return std::move(RunError(error::kAlreadyOpen).because("it is " + subject + ", open meanwhile"));
}

}  // namespace

bool FileGuard::Entry::names(const std::string& other,
                             const std::optional<FileIdentity>& otherIdentity) const {
  return other == path || otherIdentity == identity;
}

void FileGuard::checkInput(const std::string& path) const {
  if (!output_.open) return;
  if (output_.names(path, SystemFile::identityOf(path))) throw openMeanwhile(output_.subject);
}

void FileGuard::checkOutput(const std::string& path) const {
  const std::optional<FileIdentity> identity = SystemFile::identityOf(path);
  // The same file under another name (./log.txt, a hard link) must not be cut
  // either; this is checked before anything is created.
  if (input_.open && input_.names(path, identity)) throw openMeanwhile(input_.subject);
  for (const Entry& read : inputsRead_) {
    if (read.names(path, identity)) {
      throw RunError(error::kAlreadyOpen)
          .because("it names " + read.subject + " (" + read.path +
                   "), which TORVA reads and never writes");
    }
  }
}

void FileGuard::openedInput(const std::string& path, FileIdentity identity,
                            std::string_view subject) {
  input_ = {path, identity, std::string(subject), true};
  inputsRead_.push_back(input_);
}

void FileGuard::openedOutput(const std::string& path, FileIdentity identity,
                             std::string_view subject) {
  output_ = {path, identity, std::string(subject), true};
}

}  // namespace torva
