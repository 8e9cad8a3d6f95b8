#include "port/file_system.h"

#include <filesystem>
#include <memory>
#include <system_error>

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

  SystemFile file;
};

class SystemKeptFile final : public KeptFile {
 public:
  std::string readAll() override { return file.readAll(); }
  FileIdentity identity() const override { return file.identity(); }

  HeldFile file;
};

class SystemFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> openInput(const std::string& path,
                                      const FileAdmission& admit) override {
    auto opened = std::make_unique<SystemOpenFile>();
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

  std::unique_ptr<KeptFile> openKept(const std::string& path) override {
    auto kept = std::make_unique<SystemKeptFile>();
    if (!kept->file.open(path)) return nullptr;
    return kept;
  }
  void writeDurably(const std::string& path, std::string_view bytes) override {
    torva::writeDurably(path, bytes);
  }
  // Every kept file of this file system is one of its own.
  void replace(const std::string& from, const std::string& to, KeptFile* held) override {
    HeldFile none;
    replaceFile(from, to, held != nullptr ? static_cast<SystemKeptFile*>(held)->file : none);
  }
  std::vector<std::string> namesIn(const std::string& directory) override {
    std::vector<std::string> names;
    std::error_code failed;
    for (std::filesystem::directory_iterator entry(directory, failed), last;
         !failed && entry != last; entry.increment(failed)) {
      names.push_back(entry->path().filename().string());
    }
    return names;
  }
};

}  // namespace

FileSystem& FileSystem::system() {
  static SystemFileSystem files;
  return files;
}

}  // namespace torva
