#pragma once

#include <stdexcept>
#include <string>

namespace torva {

// The fatal run error that ends a run. It carries the three-digit number that
// the driver reports; it is raised where the failure is found and handled once,
// in the run driver, which prints it, closes what is open and exits with 32.
//
// Besides the number it carries what the sysop needs to mend the cause: what
// failed in words ("cannot open the tosser log"), the path as the program
// used it, the system's own reason, a likely cause and what the failure left
// undone. Each is given once, by the code nearest the failure that knows it:
// the system's reason where the system call failed, what was being done
// ("cannot read") by the record file that did it, and which file on which
// path by the code that opened it (FileLabel, in base/file_label.h), which
// alone knows what the file is to the sysop; a detail once given stays.
class RunError : public std::runtime_error {
 public:
  explicit RunError(int number, std::string where = {})
      : std::runtime_error("run time error " + std::to_string(number)),
        number_(number),
        where_(std::move(where)) {}

  int number() const { return number_; }
  // A short note locating the failure, written before the message on standard
  // output; empty for the ordinary file errors.
  const std::string& where() const { return where_; }

  const std::string& failure() const { return failure_; }
  // What was being done to a file when it failed, in the words that come
  // before the file's name: "cannot open", "read past the end of",
  // "standard output goes into". Given where the file operation failed,
  // which does not know what the file is; the opener of the file makes it
  // what failed (about()) with the file's name and path.
  const std::string& doing() const { return doing_; }
  RunError& doing(std::string what) {
    if (doing_.empty()) doing_ = std::move(what);
    return *this;
  }

  // What failed and on which path, none for a file known by its fixed name.
  RunError& about(std::string failure, std::string path = {}) {
    if (failure_.empty()) {
      failure_ = std::move(failure);
      path_ = std::move(path);
    }
    return *this;
  }
  // The system's reason, or what in the file's bytes is wrong.
  RunError& because(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason);
    return *this;
  }
  // The likely cause, and what to do about it.
  RunError& hinting(std::string hint) {
    if (hint_.empty()) hint_ = std::move(hint);
    return *this;
  }
  // What the run leaves undone by ending here, told after the likely cause.
  RunError& leaving(std::string undone) {
    if (undone_.empty()) undone_ = std::move(undone);
    return *this;
  }

  // The explanation for standard error, without the program's name or a line
  // end: "cannot open the tosser log tosser.log: No such file or directory
  // (run time error 013)". The path and the reason hold a file's bytes as
  // read; it is quoted for the terminal where it is shown (quoted()).
  std::string explanation() const;

 private:
  int number_;
  std::string where_;
  std::string doing_;
  std::string failure_;
  std::string path_;
  std::string reason_;
  std::string hint_;
  std::string undone_;
};

// The numbers in use.
namespace error {
inline constexpr int kIllegalName = 4;
inline constexpr int kDiskFull = 7;
inline constexpr int kNoDirectory = 9;
inline constexpr int kFileNotFound = 13;
inline constexpr int kTooManyFiles = 14;
inline constexpr int kOtherFailure = 24;
inline constexpr int kReadOnly = 30;
inline constexpr int kDriveNotReady = 33;
inline constexpr int kAccessDenied = 65;
inline constexpr int kAlreadyOpen = 141;
inline constexpr int kNotOpen = 142;
inline constexpr int kReadAfterEnd = 146;
inline constexpr int kNotOpenForInput = 147;
inline constexpr int kNotOpenForOutput = 148;
inline constexpr int kSubscriptRange = 153;
}  // namespace error

// The message of a fatal run error as it reaches standard output: CR LF, the
// text and the number as three digits, nothing after them.
std::string runErrorMessage(int number);

}  // namespace torva
