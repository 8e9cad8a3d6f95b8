/*
 * Decides whether a run may open a file, by comparing its path and identity with the inputs read
 * so far, the output now open and the files that console streams go into. The check calls look the
 * identity up from the path before an open, while the admit calls are handed the identity the open
 * reached; both end in the same private refusals, which throw. Those refusals know only what
 * keepOut and the opened calls have recorded, so each open must be reported before the next one is
 * checked.
 */
#include "record/file_guard.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/run_error.h"

namespace torva {

void FileGuard::checkPath(const FilePath& path) {
  if (path.cut) {
    throw RunError(error::kIllegalName)
        .because("the path runs past column " + std::to_string(kNameWidth) + " of " + path.origin)
        .hinting("a path is at most " + std::to_string(kNameWidth) +
                 " characters; a shorter name (a link, or a directory nearer the root) reaches "
                 "the file");
  }
  // An empty path is refused only when it has an origin for the message to name; with neither text
  // nor origin it passes.
  if (path.text.empty() && !path.origin.empty()) {
    throw RunError(error::kIllegalName).because(path.origin + " gives no path");
  }
}

// Either match is enough: identity catches log.txt opened as ./log.txt, and equal spelling still
// works when an identity is unknown. Two unknown identities do not count as equal, since
// otherIdentity must hold a value first.
bool FileGuard::Entry::names(const std::string& other,
                             const std::optional<FileIdentity>& otherIdentity) const {
  return (!other.empty() && other == path) || (otherIdentity && otherIdentity == identity);
}

void FileGuard::keepOut(FileIdentity identity, std::string stream) {
  streams_.push_back({identity, std::move(stream)});
}

void FileGuard::refuseConsole(const std::string& path, const std::optional<FileIdentity>& identity,
                              std::string_view subject, Use use) const {
  // Streams are kept by identity alone, so a file without one matches none of them.
  if (!identity) return;
  for (const Stream& stream : streams_) {
    if (stream.identity != *identity) continue;
    RunError failure(error::kAlreadyOpen);
    describeFileFailure(failure, stream.name + " goes into", std::string(subject), path);
    throw std::move(failure
                        .because(use == Use::kRead ? "TORVA reads that file and never writes it"
                                                   : "TORVA writes that file itself")
                        .hinting("send " + stream.name + " elsewhere"));
  }
}

void FileGuard::refuseInput(const std::string& path, const std::optional<FileIdentity>& identity,
                            std::string_view subject) const {
  // Closing the output clears only its open flag and leaves path and identity in place, so without
  // this test a closed output could not be read back.
  if (output_.open && output_.names(path, identity)) {
    throw RunError(error::kAlreadyOpen).because("it is " + output_.subject + ", open meanwhile");
  }
  refuseConsole(path, identity, subject, Use::kRead);
}

// The same file under another name (./log.txt, a hard link, a link put in
// the bulletin's place meanwhile) must not be cut either.
void FileGuard::refuseOutput(const std::string& path, const std::optional<FileIdentity>& identity,
                             std::string_view subject) const {
  // The entries' open flag is not consulted, so an input closed long ago still refuses the output.
  for (const Entry& read : inputsRead_) {
    if (read.names(path, identity)) {
      throw RunError(error::kAlreadyOpen)
          .because("it names " + read.subject + ", which TORVA reads and never writes");
    }
  }
  refuseConsole(path, identity, subject, Use::kWritten);
}

void FileGuard::checkInput(const std::string& path, std::string_view subject) const {
  refuseInput(path, files_->identityOf(path), subject);
}

void FileGuard::checkOutput(const std::string& path, std::string_view subject) const {
  refuseOutput(path, files_->identityOf(path), subject);
}

void FileGuard::admitInput(const std::optional<FileIdentity>& identity, const std::string& path,
                           std::string_view subject) const {
  refuseInput(path, identity, subject);
}

void FileGuard::admitOutput(const std::optional<FileIdentity>& identity, const std::string& path,
                            std::string_view subject) const {
  refuseOutput(path, identity, subject);
}

void FileGuard::checkConsoleOff(const std::string& path, std::string_view subject, Use use) const {
  refuseConsole(path, files_->identityOf(path), subject, use);
}

bool FileGuard::hasOpened(const FileIdentity& identity) const {
  return std::find(opened_.begin(), opened_.end(), identity) != opened_.end();
}

void FileGuard::openedInput(const std::string& path, const std::optional<FileIdentity>& identity,
                            std::string_view subject) {
  inputsRead_.push_back({path, identity, std::string(subject), true});
  if (identity) opened_.push_back(*identity);
}

void FileGuard::openedOutput(const std::string& path, const std::optional<FileIdentity>& identity,
                             std::string_view subject) {
  // Replaces the entry of the output before; that one's identity, if known, stays in opened_ for
  // hasOpened.
  output_ = {path, identity, std::string(subject), true};
  if (identity) opened_.push_back(*identity);
}

}  // namespace torva
