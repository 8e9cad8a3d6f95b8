#pragma once

#include <cstdint>
#include <string_view>

namespace torva {

// Standard output set up for one run and put back as it was when the run
// ends, after a run error too. Bytes reach it untranslated (binary mode, where
// the system has a text mode). On a Windows console, ECMA-48 sequences are
// turned on and the console's code page is set to 437 for the run.
class StandardOutput {
 public:
  // How a plain console line ends on this system: LF on POSIX, CR LF on
  // Windows.
  static const std::string_view kLineEnd;

  StandardOutput();
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Whether standard output is a screen that takes ECMA-48 sequences; when it
  // is not, the panel is written as plain lines.
  bool isTerminal() const { return isTerminal_; }
  // Whether that screen shows CP437 bytes as they are (a Windows console) or
  // wants UTF-8.
  static const bool kTakesCp437;

 private:
  bool isTerminal_ = false;
  // The console settings to restore, where the system has any.
  [[maybe_unused]] bool restoreConsole_ = false;
  [[maybe_unused]] std::uint32_t savedMode_ = 0;
  [[maybe_unused]] std::uint32_t savedCodePage_ = 0;
};

}  // namespace torva
