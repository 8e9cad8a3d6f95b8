/*
 * Keeps a file between runs on Windows, where the share mode of the open handle does the work of a
 * lock. HeldFile owns that handle from open() to release(), writeDurably() flushes a file to the
 * disk, and replaceFile() lets the held file go before it moves the new one into place. Failures
 * are raised with the system's last error code, which has to be read before another call changes
 * it.
 */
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

}  // namespace

// Held by sharing nothing but reading and the rename that replaces it: a
// second run, which asks to write, is refused.
bool HeldFile::open(const std::string& path) { return openOnce(path); }

bool HeldFile::openOnce(const std::string& path) {
  release();
  const HANDLE file =
      ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    // Only a missing file gives false; a missing directory has another code, ERROR_PATH_NOT_FOUND,
    // and raises.
    if (err == ERROR_FILE_NOT_FOUND) return false;
    RunError failure = systemFailure(static_cast<int>(err), FileOperation::kOpenOutput);
    if (err == ERROR_SHARING_VIOLATION) failure.because("another TORVA holds it");
    throw failure;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) failClosing(file, FileOperation::kRead);
  // Stored only once the file information is known: failClosing() has closed the handle otherwise,
  // and release() must not close it again.
  handle_ = reinterpret_cast<std::intptr_t>(file);
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1
  // and low 2 give 0x100000002.
  identity_ = {info.dwVolumeSerialNumber,
               (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return true;
}

std::string HeldFile::readAll() {
  std::string bytes;
  char buffer[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), buffer, sizeof buffer, &got, nullptr)) {
      fail(FileOperation::kRead);
    }
    // A successful read of 0 bytes marks the end of the file.
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

void HeldFile::release() noexcept {
  if (handle_ != -1) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
}

void writeDurably(const std::string& path, std::string_view bytes) {
  // Share mode 0 keeps every other open out while the bytes are written.
  const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail(FileOperation::kOpenOutput);
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile() takes a 32-bit count, so at most 1 GiB goes into one call: 2.5 GiB takes at
    // least three.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      failClosing(file, FileOperation::kWrite);
    }
    bytes.remove_prefix(written);
  }
  // Flushed before closing, since closing a handle does not force cached bytes onto the disk.
  if (!::FlushFileBuffers(file)) failClosing(file, FileOperation::kWrite);
  if (!::CloseHandle(file)) fail(FileOperation::kClose);
}

void replaceFile(const std::string& from, const std::string& to, HeldFile& held) {
  held.release();
  // MOVEFILE_WRITE_THROUGH holds the return back until the move is on the disk.
  if (!::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail(FileOperation::kWrite);
  }
}

}  // namespace torva
