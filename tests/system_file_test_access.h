#pragma once

#include <functional>
#include <string>
#include <utility>

#include "port/system_file.h"

namespace torva {

// The tests' way into the system file's seam between a path's checks and its
// open.
struct SystemFileTestAccess {
  static void setBeforeOpen(std::function<void(const std::string&)> hook) {
    SystemFile::beforeOpen() = std::move(hook);
  }
};

namespace test {

// Does what another program could do between the checks made on a path and
// its open: `change` runs, once, just before `path` is opened, while this
// object lives.
class ChangeBeforeOpen {
 public:
  ChangeBeforeOpen(std::string path, std::function<void()> change)
      : path_(std::move(path)), change_(std::move(change)) {
    SystemFileTestAccess::setBeforeOpen([this](const std::string& opened) {
      if (opened != path_ || done_) return;
      done_ = true;
      change_();
    });
  }
  ~ChangeBeforeOpen() { SystemFileTestAccess::setBeforeOpen(nullptr); }
  ChangeBeforeOpen(const ChangeBeforeOpen&) = delete;
  ChangeBeforeOpen& operator=(const ChangeBeforeOpen&) = delete;

  bool done() const { return done_; }

 private:
  std::string path_;
  std::function<void()> change_;
  bool done_ = false;
};

}  // namespace test
}  // namespace torva
