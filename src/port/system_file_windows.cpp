#include <windows.h>

#include <algorithm>
#include <string>

#include "base/run_error.h"
#include "port/system_errors.h"
#include "port/system_file.h"

namespace torva {
namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void fail(FileOperation operation) {
  throw systemFailure(static_cast<int>(::GetLastError()), operation);
}

// The paths of torva.cfg are DOS text, bytes of the OEM code page.
std::wstring widePath(const std::string& path) {
  if (path.empty()) throw RunError(error::kIllegalName).because("no path is given");
  const int size = static_cast<int>(path.size());
  const int wide =
      ::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (wide <= 0) {
    throw RunError(error::kIllegalName).because("not a name in the system's OEM code page");
  }
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, path.data(), size, out.data(), wide);
  return out;
}

// A single read asks for no more than this.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

bool isDisk(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

SystemFile::~SystemFile() { abandon(); }

void SystemFile::adopt(Handle handle) {
  handle_ = handle;
  sharesHandle_ = false;
  identity_ = {};
  regularSize_ = 0;
  offset_ = 0;
  limit_ = kNoLimit;
  BY_HANDLE_FILE_INFORMATION info{};
  if (isDisk(handleOf(handle)) && ::GetFileInformationByHandle(handleOf(handle), &info)) {
    identity_ = {info.dwVolumeSerialNumber,
                 (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    regularSize_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  }
}

// A part reads through a handle of its own: reads on one handle would take
// turns.
void SystemFile::openPart(const SystemFile& whole, std::uint64_t begin,
                          std::optional<std::uint64_t> end) {
  const HANDLE part = ::ReOpenFile(handleOf(whole.handle_), GENERIC_READ, FILE_SHARE_READ,
                                   FILE_FLAG_SEQUENTIAL_SCAN);
  if (part == INVALID_HANDLE_VALUE) fail(FileOperation::kOpenInput);
  handle_ = reinterpret_cast<Handle>(part);
  sharesHandle_ = false;
  identity_ = whole.identity_;
  regularSize_ = whole.regularSize_;
  offset_ = begin;
  limit_ = end.value_or(kNoLimit);
}

void SystemFile::openInput(const std::string& path) {
  const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    RunError failure = systemFailure(static_cast<int>(err), FileOperation::kOpenInput);
    // Reading shares the file with readers only: a tosser or mailer that stays
    // resident with its log open for writing keeps every run out.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) {
      failure.hinting("it is open for writing in another program");
    }
    throw failure;
  }
  adopt(reinterpret_cast<Handle>(file));
}

void SystemFile::openOutput(const std::string& path) {
  const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail(FileOperation::kOpenOutput);
  // Held for this process alone: only now is an existing file cut.
  if (isDisk(file) && !::SetEndOfFile(file)) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(file);
    throw systemFailure(static_cast<int>(err), FileOperation::kOpenOutput);
  }
  adopt(reinterpret_cast<Handle>(file));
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
  if (!::CloseHandle(file)) fail(FileOperation::kClose);
}

void SystemFile::abandon() {
  if (handle_ != kNoHandle) ::CloseHandle(handleOf(handle_));
  handle_ = kNoHandle;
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

std::optional<FileIdentity> SystemFile::identityOf(const std::string& path) {
  const HANDLE file = ::CreateFileW(widePath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace torva
