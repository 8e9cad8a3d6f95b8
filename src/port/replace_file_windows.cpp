#include <windows.h>

#include <algorithm>

#include "base/run_error.h"
#include "port/replace_file.h"
#include "port/system_errors.h"
#include "port/windows_files.h"

namespace torva {
namespace {

using windows::fail;
using windows::handleOf;
using windows::widePath;

[[noreturn]] void failClosing(HANDLE file, FileOperation operation) {
  // Read first, because CloseHandle() may change the last error.
  const DWORD err = ::GetLastError();
  ::CloseHandle(file);
  throw systemFailure(static_cast<int>(err), operation);
}

FileIdentity identityIn(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The path of a file this run made names another: it is left to whoever put
// it there.
[[noreturn]] void refuseSwapped(const NewFile& file) {
  throw std::move(RunError(error::kAlreadyOpen)
                      .because("another program put another file in the place of the new file " +
                               file.path + " meanwhile"));
}

}  // namespace

// Held by sharing nothing but reading and the rename that replaces it: a
// second run, which asks to write, is refused.
bool HeldFile::open(const std::string& path, bool createMissing) {
  return openOnce(path, createMissing);
}

namespace {

constexpr DWORD kHeldAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kHeldSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

[[noreturn]] void failHeldOpen(DWORD err, FileOperation operation) {
  RunError failure = systemFailure(static_cast<int>(err), operation);
  if (err == ERROR_SHARING_VIOLATION) failure.because("another TORVA holds it");
  throw failure;
}

bool alreadyThere(DWORD err) { return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS; }

}  // namespace

// A file another run made meanwhile is opened as it is found; a link that
// leads nowhere is never followed to make one, and ends the tries as what is
// there.
bool HeldFile::openOnce(const std::string& path, bool createMissing) {
  release();
  const std::wstring wide = widePath(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int tries = 0; file == INVALID_HANDLE_VALUE; ++tries) {
    file =
        ::CreateFileW(wide.c_str(), kHeldAccess, kHeldSharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) failHeldOpen(err, FileOperation::kOpenOutput);
    if (!createMissing) return false;
    file = ::CreateFileW(wide.c_str(), kHeldAccess, kHeldSharing, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD made = ::GetLastError();
    if (!alreadyThere(made) || tries == 2) failHeldOpen(made, FileOperation::kOpenOutput);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) failClosing(file, FileOperation::kRead);
  handle_ = reinterpret_cast<std::intptr_t>(file);
  identity_ = identityIn(info);
  return true;
}

std::uint64_t HeldFile::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handleOf(handle_), &size)) fail(FileOperation::kRead);
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::string HeldFile::readFirst(std::size_t most) const {
  std::string bytes;
  // Room for the whole of a file read whole, made at once, and for a little
  // more, as the text is most often written again a little longer; the
  // reads below tell any failure.
  if (LARGE_INTEGER size{}; ::GetFileSizeEx(handleOf(handle_), &size) && size.QuadPart > 0) {
    const auto bytesOfFile = static_cast<std::uint64_t>(size.QuadPart);
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(most, bytesOfFile + bytesOfFile / 16 + 4096)));
  }
  char buffer[16 * 1024];
  while (bytes.size() < most) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(bytes.size());
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(bytes.size()) >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, most - bytes.size()));
    if (!::ReadFile(handleOf(handle_), buffer, wanted, &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      fail(FileOperation::kRead);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

void HeldFile::release() noexcept {
  if (handle_ != -1) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
}

std::optional<FileIdentity> createDurably(const std::string& path, std::string_view bytes) {
  const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (alreadyThere(::GetLastError())) return std::nullopt;
    fail(FileOperation::kOpenOutput);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) failClosing(file, FileOperation::kWrite);
  const NewFile made{path, identityIn(info)};
  // The file is this run's own from here on: a failure takes it away again.
  const auto failRemoving = [&](FileOperation operation) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(file);
    removeNewFile(made);
    throw systemFailure(static_cast<int>(err), operation);
  };
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      failRemoving(FileOperation::kWrite);
    }
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file)) failRemoving(FileOperation::kWrite);
  if (!::CloseHandle(file)) {
    const DWORD err = ::GetLastError();
    removeNewFile(made);
    throw systemFailure(static_cast<int>(err), FileOperation::kClose);
  }
  return made.identity;
}

// The name itself is looked at, not a file a link there leads to.
bool namesFile(const std::string& path, const FileIdentity& made) {
  const HANDLE file = ::CreateFileW(
      widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same = ::GetFileInformationByHandle(file, &info) &&
                    !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                    identityIn(info) == made;
  ::CloseHandle(file);
  return same;
}

void replaceFile(const NewFile& from, const std::string& to, HeldFile& held) {
  if (!namesFile(from.path, from.identity)) refuseSwapped(from);
  held.release();
  if (!::MoveFileExW(widePath(from.path).c_str(), widePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail(FileOperation::kWrite);
  }
}

// Without MOVEFILE_REPLACE_EXISTING, a name that is taken is left as it is.
void renameNewFile(const NewFile& from, const std::string& to) {
  if (!namesFile(from.path, from.identity)) refuseSwapped(from);
  if (!::MoveFileExW(widePath(from.path).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    fail(FileOperation::kWrite);
  }
}

void removeNewFile(const NewFile& file) noexcept {
  try {
    if (namesFile(file.path, file.identity)) ::DeleteFileW(widePath(file.path).c_str());
  } catch (...) {
    // A path that the system cannot name was never made.
  }
}

}  // namespace torva
