/*
 * Remembers what one run has opened and raises an error when a further open would clash with it.
 * An opener checks the path, then has the identity it reached admitted, then records the open; the
 * first two end in the same refuse function, so both apply the same rules. Inputs pile up for the
 * guard's life, while a single output entry is overwritten by each new output.
 */
#include "record/file_guard.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/run_error.h"

namespace torva {

void FileGuard::checkPath(const FilePath& path, std::string_view origin) {
  if (path.cut) {
    throw RunError(error::kIllegalName)
        .because("the path runs past column " + std::to_string(kNameWidth) +
                 (origin.empty() ? std::string() : " of " + std::string(origin)))
        .hinting("a path is at most " + std::to_string(kNameWidth) +
                 " characters; a shorter name (a link, or a directory nearer the root) reaches "
                 "the file");
  }
  // An empty path without an origin passes: it counts as missing only where some origin was to
  // give it.
  if (path.text.empty() && !origin.empty()) {
    throw RunError(error::kIllegalName).because(std::string(origin) + " gives no path");
  }
}

bool FileGuard::Entry::names(const std::string& other,
                             const std::optional<FileIdentity>& otherIdentity) const {
  // Either match is enough: identity catches a hard link, exact spelling a file whose identity is
  // unknown. Two empty optionals compare equal, so without the test for a known identity,
  // unrelated files would match.
  return (!other.empty() && other == path) || (otherIdentity && otherIdentity == identity);
}

void FileGuard::keepOut(FileIdentity identity, std::string stream) {
  streams_.push_back({identity, std::move(stream)});
}

void FileGuard::refuseConsole(const std::optional<FileIdentity>& identity, Use use) const {
  // Streams are held by identity alone, so a file without one can not be matched and passes.
  if (!identity) return;
  for (const Stream& stream : streams_) {
    if (stream.identity != *identity) continue;
    throw std::move(RunError(error::kAlreadyOpen)
                        .doing(stream.name + " goes into")
                        .because(use == Use::kRead ? "TORVA reads that file and never writes it"
                                                   : "TORVA writes that file itself")
                        .hinting("send " + stream.name + " elsewhere"));
  }
}

void FileGuard::refuseInput(const std::string& path,
                            const std::optional<FileIdentity>& identity) const {
  // Closing the output clears only this flag, so the run may then read back what it wrote.
  if (output_.open && output_.names(path, identity)) {
    throw RunError(error::kAlreadyOpen).because("it is " + output_.called() + ", open meanwhile");
  }
  refuseConsole(identity, Use::kRead);
}

// The same file under another name (./log.txt, a hard link, a link put in
// the bulletin's place meanwhile) must not be cut either.
void FileGuard::refuseOutput(const std::string& path,
                             const std::optional<FileIdentity>& identity) const {
  for (const Entry& read : inputsRead_) {
    if (read.names(path, identity)) {
      throw RunError(error::kAlreadyOpen)
          .because("it names " + read.called() + ", which TORVA reads and never writes");
    }
  }
  refuseConsole(identity, Use::kWritten);
}

void FileGuard::checkInput(const std::string& path) const {
  refuseInput(path, files_->identityOf(path));
}

void FileGuard::checkOutput(const std::string& path) const {
  refuseOutput(path, files_->identityOf(path));
}

void FileGuard::admitInput(const std::optional<FileIdentity>& identity,
                           const std::string& path) const {
  refuseInput(path, identity);
}

void FileGuard::admitOutput(const std::optional<FileIdentity>& identity,
                            const std::string& path) const {
  refuseOutput(path, identity);
}

void FileGuard::checkConsoleOff(const std::string& path, Use use) const {
  refuseConsole(files_->identityOf(path), use);
}

bool FileGuard::hasOpened(const FileIdentity& identity) const {
  return std::find(opened_.begin(), opened_.end(), identity) != opened_.end();
}

void FileGuard::openedInput(const std::string& path, const std::optional<FileIdentity>& identity,
                            std::string_view subject) {
  inputsRead_.push_back({path, identity, std::string(subject), true});
  // Without an identity the file is known by path only, and hasOpened() does not find it.
  if (identity) opened_.push_back(*identity);
}

void FileGuard::openedOutput(const std::string& path, const std::optional<FileIdentity>& identity,
                             std::string_view subject) {
  // The previous output's entry is lost here, but its identity stays in opened_.
  output_ = {path, identity, std::string(subject), true};
  if (identity) opened_.push_back(*identity);
}

void FileGuard::name(const std::string& path, std::string_view subject) {
  // Compares exact spelling: for a file opened as ./a.txt, naming a.txt leaves its entry
  // unchanged. A closed output still matches, and an input opened twice has both entries renamed.
  if (output_.path == path) output_.subject = subject;
  for (Entry& read : inputsRead_) {
    if (read.path == path) read.subject = subject;
  }
}

}  // namespace torva
