#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "port/system_file.h"

namespace torva {

// Standard output and standard error set up for one run and put back as they
// were when the run ends, after a run error too. Bytes reach them untranslated
// (binary mode, where the system has a text mode). On a Windows console,
// ECMA-48 sequences are turned on and the console's code page is set to 437
// for the run.
//
// Console writes report nothing: a standard descriptor that was closed is
// opened onto the null device first, so that no file of the run takes its
// number, and a reader that went away (a closed pipe) makes writes fail
// quietly instead of ending the process. Where the system has a file-size
// limit, a write past it fails with an error instead of ending the process.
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

  // Whether a line written to standard error may land right after what
  // standard output wrote last: standard error is a terminal, or the same
  // file as standard output.
  bool errorSharesLine() const { return errorSharesLine_; }

  // The file on a disk that standard output or standard error goes into (a
  // redirection into a file); nothing for a terminal, a pipe or a device such
  // as the null device.
  std::optional<FileIdentity> outputFile() const;
  std::optional<FileIdentity> errorFile() const;

 private:
  bool isTerminal_ = false;
  bool errorSharesLine_ = false;
  // The console settings to restore, where the system has any.
  [[maybe_unused]] bool restoreConsole_ = false;
  [[maybe_unused]] std::uint32_t savedMode_ = 0;
  [[maybe_unused]] std::uint32_t savedCodePage_ = 0;
};

}  // namespace torva
