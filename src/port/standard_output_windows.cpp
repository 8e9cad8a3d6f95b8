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

StandardOutput::StandardOutput() {
  // The C runtime's text mode would turn every LF into CR LF.
  ::_setmode(::_fileno(stdout), _O_BINARY);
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

}  // namespace torva
