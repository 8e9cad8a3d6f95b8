#pragma once

#include <stdexcept>
#include <string>

namespace torva {

// The fatal run error that ends a run. It carries the three-digit number that
// the driver reports; it is raised where the failure is found and handled once,
// in the run driver, which prints it, closes what is open and exits with 32.
class RunError : public std::runtime_error {
 public:
  explicit RunError(int number, std::string where = {})
      : std::runtime_error("run time error " + std::to_string(number)),
        number_(number),
        where_(std::move(where)) {}

  int number() const { return number_; }
  // A short note locating the failure, empty for the ordinary file errors.
  const std::string& where() const { return where_; }

 private:
  int number_;
  std::string where_;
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
