#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "port/standard_output.h"

namespace torva {

const std::string_view StandardOutput::kLineEnd = "\r\n";
const bool StandardOutput::kTakesCp437 = true;

// The code page of the PC's own glyphs, the half blocks of the panel among
// them.
constexpr UINT kCp437 = 437;

namespace {

// Whether two standard handles lead to the same file or console.
bool sameFile(DWORD first, DWORD second) {
  const HANDLE a = ::GetStdHandle(first);
  const HANDLE b = ::GetStdHandle(second);
  if (a == nullptr || b == nullptr || a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE) {
    return false;
  }
  if (a == b) return true;
  DWORD mode = 0;
  if (::GetConsoleMode(a, &mode) && ::GetConsoleMode(b, &mode)) return true;
  BY_HANDLE_FILE_INFORMATION infoA{};
  BY_HANDLE_FILE_INFORMATION infoB{};
  return ::GetFileInformationByHandle(a, &infoA) && ::GetFileInformationByHandle(b, &infoB) &&
         infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
         infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
}

std::optional<FileIdentity> diskFileOf(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      ::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

StandardOutput::StandardOutput() {
  // The C runtime's text mode would turn every LF into CR LF. Without a
  // console or a standard handle the C runtime's writes fail quietly, and a
  // pipe whose reader went away fails them the same way.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  DWORD errorMode = 0;
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  errorSharesLine_ =
      (error != nullptr && error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &errorMode)) ||
      sameFile(STD_OUTPUT_HANDLE, STD_ERROR_HANDLE);
  const HANDLE console = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return;
  savedMode_ = mode;
  savedCodePage_ = ::GetConsoleOutputCP();
  restoreConsole_ = true;
  // A console that refuses the sequences is given plain lines.
  isTerminal_ = ::SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT |
                                              ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
                ::SetConsoleOutputCP(kCp437) != 0;
}

StandardOutput::~StandardOutput() {
  if (!restoreConsole_) return;
  // Everything written reaches the console before its settings are put back;
  // std::cout writes through stdout.
  std::fflush(stdout);
  const HANDLE console = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetConsoleMode(console, savedMode_);
  ::SetConsoleOutputCP(savedCodePage_);
}

std::optional<FileIdentity> StandardOutput::outputFile() const {
  return diskFileOf(STD_OUTPUT_HANDLE);
}

std::optional<FileIdentity> StandardOutput::errorFile() const {
  return diskFileOf(STD_ERROR_HANDLE);
}

}  // namespace torva
