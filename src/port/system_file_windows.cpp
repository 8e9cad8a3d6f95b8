#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "port/system_errors.h"
#include "port/system_file.h"
#include "port/windows_files.h"

namespace torva {
namespace {

using windows::fail;
using windows::handleOf;
using windows::widePath;

// A single read asks for no more than this.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

bool isDisk(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

FileIdentity identityIn(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The identity of the file a handle holds, when it is a file on a disk.
std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!isDisk(handle) || !::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return identityIn(info);
}

// The path without the stream a last name of "name:stream" adds.
std::string withoutStream(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  std::size_t name = last == std::string::npos ? 0 : last + 1;
  // "c:log.txt" is a file on drive c, not a stream.
  if (name == 0 && path.size() >= 2 && path[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(path[0]))) {
    name = 2;
  }
  const std::size_t colon = path.find(':', name);
  return colon == std::string::npos ? path : path.substr(0, colon);
}

bool sharingRefused(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

// The file at a path, looked at without reading or writing it: such a handle
// conflicts with no other program's sharing.
std::optional<FileIdentity> identityOfWide(const std::wstring& path) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = identityOfHandle(file);
  ::CloseHandle(file);
  return identity;
}

// An open refused for sharing: the holder may be this very run, under a
// second name of a file it holds, which `admit` then refuses as that.
[[noreturn]] void failShared(DWORD err, FileOperation operation, const std::wstring& path,
                             const SystemFile::Admission& admit) {
  if (sharingRefused(err) && admit) admit(identityOfWide(path));
  RunError failure = systemFailure(static_cast<int>(err), operation);
  if (sharingRefused(err)) {
    // Reading shares the file with readers only: a tosser or mailer that
    // stays resident with its log open for writing keeps every run out.
    failure.hinting(operation == FileOperation::kOpenInput
                        ? "it is open for writing in another program"
                        : "another program has it open: one showing or editing it (a node "
                          "showing it to a caller, an editor), or a second TORVA");
  }
  throw failure;
}

}  // namespace

SystemFile::~SystemFile() { abandon(); }

void SystemFile::adopt(Handle handle) {
  const HANDLE file = handleOf(handle);
  handle_ = handle;
  sharesHandle_ = false;
  identity_.reset();
  kind_ = FileKind::kDevice;
  regularSize_ = 0;
  offset_ = 0;
  limit_ = kNoLimit;
  BY_HANDLE_FILE_INFORMATION info{};
  switch (::GetFileType(file)) {
    case FILE_TYPE_DISK:
      kind_ = FileKind::kRegular;
      if (::GetFileInformationByHandle(file, &info)) {
        identity_ = identityIn(info);
        regularSize_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
      }
      break;
    case FILE_TYPE_PIPE:
      kind_ = FileKind::kFifo;
      break;
    default:
      break;
  }
}

namespace {

// The file just adopted is refused: it goes as it came.
void admitOrRelease(SystemFile& file, const SystemFile::Admission& admit) {
  if (!admit) return;
  try {
    admit(file.identity());
  } catch (...) {
    file.abandon();
    throw;
  }
}

// NUL itself among the devices a handle of the kind "character" may be.
bool namesNull(const std::string& path) { return SystemFile::deviceNameIn(path) == "NUL"; }

}  // namespace

// A part of a file on disk reads through a handle of its own: reads on one
// handle would take turns. What is no file on disk (NUL, a pipe) cannot be
// opened again, and has no offsets to take turns at: its part shares the
// whole's handle.
void SystemFile::openPart(const SystemFile& whole, std::uint64_t begin,
                          std::optional<std::uint64_t> end) {
  if (whole.kind_ == FileKind::kRegular) {
    const HANDLE part = ::ReOpenFile(handleOf(whole.handle_), GENERIC_READ, FILE_SHARE_READ,
                                     FILE_FLAG_SEQUENTIAL_SCAN);
    if (part == INVALID_HANDLE_VALUE) fail(FileOperation::kOpenInput);
    handle_ = reinterpret_cast<Handle>(part);
    sharesHandle_ = false;
  } else {
    handle_ = whole.handle_;
    sharesHandle_ = true;
  }
  identity_ = whole.identity_;
  kind_ = whole.kind_;
  regularSize_ = whole.regularSize_;
  offset_ = begin;
  limit_ = end.value_or(kNoLimit);
}

void SystemFile::openInput(const std::string& path, const Admission& admit) {
  const std::wstring wide = widePath(path);
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    failShared(::GetLastError(), FileOperation::kOpenInput, wide, admit);
  adopt(reinterpret_cast<Handle>(file));
  if (kind_ == FileKind::kDevice && namesNull(path)) kind_ = FileKind::kNullDevice;
  admitOrRelease(*this, admit);
}

// The open shares nothing, so the file is held as soon as it is open; it is
// looked at before it is cut.
void SystemFile::openOutput(const std::string& path, const Admission& admit) {
  const std::wstring wide = widePath(path);
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failShared(::GetLastError(), FileOperation::kOpenOutput, wide, admit);
  }
  adopt(reinterpret_cast<Handle>(file));
  if (kind_ == FileKind::kDevice && namesNull(path)) kind_ = FileKind::kNullDevice;
  admitOrRelease(*this, admit);
  if (kind_ == FileKind::kRegular && !::SetEndOfFile(file)) {
    const DWORD err = ::GetLastError();
    abandon();
    throw systemFailure(static_cast<int>(err), FileOperation::kOpenOutput);
  }
}

std::size_t SystemFile::readFromOffset(char* buffer, std::size_t size) {
  return readAt(offset_, buffer, size);
}

// Every read of a file on disk names its offset, so that reading the log at a
// cut point leaves the reading position where it was.
std::size_t SystemFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
  const HANDLE file = handleOf(handle_);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min(size, kLargestRead));
  if (::ReadFile(file, buffer, wanted, &got, isDisk(file) ? &at : nullptr)) return got;
  const DWORD err = ::GetLastError();
  if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
  throw systemFailure(static_cast<int>(err), FileOperation::kRead);
}

void SystemFile::writeAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(size, kLargestRead));
    if (!::WriteFile(handleOf(handle_), bytes, chunk, &written, nullptr))
      fail(FileOperation::kWrite);
    if (written == 0) throw RunError(error::kOtherFailure).because("the system wrote nothing");
    bytes += written;
    size -= written;
  }
}

void SystemFile::close() {
  const HANDLE file = handleOf(handle_);
  handle_ = kNoHandle;
  if (sharesHandle_) {
    sharesHandle_ = false;
    return;
  }
  if (!::CloseHandle(file)) fail(FileOperation::kClose);
}

void SystemFile::abandon() {
  if (handle_ != kNoHandle && !sharesHandle_) ::CloseHandle(handleOf(handle_));
  handle_ = kNoHandle;
  sharesHandle_ = false;
}

void SystemFile::probeOutput(const std::string& path) {
  const std::wstring wide = widePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      throw systemFailure(ERROR_ACCESS_DENIED, FileOperation::kOpenOutput);
    }
    return;
  }
  const DWORD err = ::GetLastError();
  if (err != ERROR_FILE_NOT_FOUND)
    throw systemFailure(static_cast<int>(err), FileOperation::kOpenOutput);
}

// FILETIME counts 100 ns from 1601; 1970 is 11644473600 s later.
std::optional<FileStamp> SystemFile::stampOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !::GetFileAttributesExW(widePath(withoutStream(path)).c_str(),
                                              GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  const std::uint64_t size =
      (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return FileStamp{size, (ticks - 116'444'736'000'000'000) * 100};
}

std::optional<FileIdentity> SystemFile::identityOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return identityOfWide(widePath(withoutStream(path)));
}

FileKind SystemFile::kindAt(const std::string& path) {
  const std::string device = deviceNameIn(path);
  if (!device.empty()) return device == "NUL" ? FileKind::kNullDevice : FileKind::kDevice;
  if (path.starts_with("\\\\.\\") || path.starts_with("//./")) return FileKind::kDevice;
  const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::kDirectory : FileKind::kRegular;
}

// The names DOS kept for its devices, in every directory and with any
// extension: "com1.ans" is the first serial port.
std::string SystemFile::deviceNameIn(const std::string& path) {
  // "COM1:" as DOS wrote it.
  const std::string_view whole =
      path.ends_with(':') ? std::string_view(path).substr(0, path.size() - 1) : path;
  const std::size_t last = whole.find_last_of("\\/:");
  std::string name(whole.substr(last == std::string::npos ? 0 : last + 1));
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (name == device) return name;
  }
  const bool numbered = name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) &&
                        name[3] >= '1' && name[3] <= '9';
  return numbered ? name : std::string();
}

}  // namespace torva
