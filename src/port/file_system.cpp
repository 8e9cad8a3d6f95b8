/*
 * Binds the abstract file interfaces to the operating system's files. The open calls make a
 * wrapper object, open the system file inside it and hand the wrapper to the caller, who owns it
 * from then on; its methods pass straight through to that inner file. New files are made under
 * random names beside their target, and are later renamed into place or removed by path and
 * identity together. The file system object keeps no data between calls, so what is open lives
 * only in the wrappers.
 */
#include "port/file_system.h"

#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "base/run_error.h"
#include "port/replace_file.h"
#include "port/system_file.h"

namespace torva {
namespace {

// An open file of the system, reached through the seam.
class SystemOpenFile final : public OpenFile {
 public:
  std::optional<FileIdentity> identity() const override { return file.identity(); }
  FileKind kind() const override { return file.kind(); }
  std::uint64_t regularSize() const override { return file.regularSize(); }
  std::size_t read(std::span<char> buffer) override { return file.read(buffer); }
  std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const override {
    return file.readAt(offset, buffer);
  }
  void limitReading(std::uint64_t end) override { file.limitReading(end); }
  std::unique_ptr<OpenFile> openPart(std::uint64_t begin,
                                     std::optional<std::uint64_t> end) const override {
    auto part = std::make_unique<SystemOpenFile>();
    part->file.openPart(file, begin, end);
    return part;
  }
  void writeAll(std::span<const char> bytes) override { file.writeAll(bytes); }
  void close() override { file.close(); }
  void abandon() override { file.abandon(); }

  // Public because the wrapper is constructed unopened: openInput(), openOutput() and openPart()
  // open this member before the wrapper is returned.
  SystemFile file;
};

class SystemKeptFile final : public KeptFile {
 public:
  std::uint64_t size() override { return file.size(); }
  std::string readFirst(std::size_t most) override { return file.readFirst(most); }
  FileIdentity identity() const override { return file.identity(); }

  HeldFile file;
};

// How many new names writeTemporaryBeside() tries before it gives up.
constexpr int kTemporaryNameTries = 8;

// A name beside `path` that no other program knows before it is used: the
// path, ".tmp-" and 32 bits of the system's random source in hexadecimal.
std::string temporaryNameBeside(const std::string& path) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::uint32_t bits = random();
  std::string name = path + ".tmp-";
  // Takes the lowest four bits first, so the digits come out in reverse: 0x3f09a1c2 gives
  // "2c1a90f3". Eight rounds use up all 32 bits and keep leading zeros, so the suffix has a fixed
  // length.
  for (int digit = 0; digit < 8; ++digit, bits >>= 4) name += kDigits[bits & 0xF];
  return name;
}

class SystemFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> openInput(const std::string& path,
                                      const FileAdmission& admit) override {
    auto opened = std::make_unique<SystemOpenFile>();
    // If this raises, the unique_ptr destroys the wrapper and the caller gets no object.
    opened->file.openInput(path, admit);
    return opened;
  }
  std::unique_ptr<OpenFile> openOutput(const std::string& path,
                                       const FileAdmission& admit) override {
    auto opened = std::make_unique<SystemOpenFile>();
    opened->file.openOutput(path, admit);
    return opened;
  }
  void probeOutput(const std::string& path) override { SystemFile::probeOutput(path); }
  std::optional<FileIdentity> identityOf(const std::string& path) override {
    return SystemFile::identityOf(path);
  }
  FileKind kindAt(const std::string& path) override { return SystemFile::kindAt(path); }
  std::optional<FileStamp> stampOf(const std::string& path) override {
    return SystemFile::stampOf(path);
  }

  std::unique_ptr<KeptFile> openKept(const std::string& path, IfMissing ifMissing) override {
    auto kept = std::make_unique<SystemKeptFile>();
    // A null result is no error here, so callers must test for it before use.
    if (!kept->file.open(path, ifMissing == IfMissing::kCreateEmpty)) return nullptr;
    return kept;
  }
  NewFile writeTemporaryBeside(const std::string& path, std::string_view bytes) override {
    // Only the return or the throw ends this loop: tries runs from 0 to 7, which makes eight
    // names. An empty result from createDurably() leads to a fresh name, while an exception from
    // it leaves at once.
    for (int tries = 0;; ++tries) {
      const std::string name = temporaryNameBeside(path);
      if (const auto made = createDurably(name, bytes)) return {name, *made};
      // Names are never guessed: a name taken this many times is a name
      // that the directory takes for every one.
      if (tries == kTemporaryNameTries - 1) {
        throw std::move(RunError(error::kOtherFailure)
                            .because("no new file could be made beside it: each name tried, "
                                     "such as " +
                                     name + ", was taken"));
      }
    }
  }
  // Every kept file of this file system is one of its own.
  void replace(const NewFile& from, const std::string& to, KeptFile* held) override {
    // An unopened HeldFile stands in when the caller holds nothing, since replaceFile() is given
    // one either way. The cast is unchecked, so held must come from this class's openKept().
    HeldFile none;
    replaceFile(from, to, held != nullptr ? static_cast<SystemKeptFile*>(held)->file : none);
  }
  void removeQuietly(const NewFile& file) noexcept override { removeNewFile(file); }
  void probeReplaceBeside(const std::string& path) override {
    const NewFile made = writeTemporaryBeside(path, {});
    // A rename changes the path but not the file, so the identity carries over to the second name.
    const NewFile renamed{temporaryNameBeside(path), made.identity};
    try {
      renameNewFile(made, renamed.path);
    } catch (...) {
      // The rename failed, so the file is removed under its first name before the error goes on.
      removeNewFile(made);
      throw;
    }
    removeNewFile(renamed);
  }
  std::vector<std::string> namesIn(const std::string& directory) override {
    std::vector<std::string> names;
    std::error_code failed;
    // The error_code overloads keep the iterator from throwing: a directory that cannot be opened
    // gives an empty list, and a failure midway keeps the names gathered so far.
    for (std::filesystem::directory_iterator entry(directory, failed), last;
         !failed && entry != last; entry.increment(failed)) {
      names.push_back(entry->path().filename().string());
    }
    return names;
  }
};

}  // namespace

FileSystem& FileSystem::system() {
  // Built on the first call, which C++ makes safe even when threads race to it, and shared by all
  // callers.
  static SystemFileSystem files;
  return files;
}

}  // namespace torva
