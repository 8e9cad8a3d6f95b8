#pragma once

#include <string>
#include <utility>

#include "base/run_error.h"

namespace torva {

// Which file a failure is about, as the sysop knows it: held by the code that
// opened the file, the one place that knows what the file is for ("the tosser
// log") and which path it was opened by. The record files below it know only
// bytes: their failures say what was being done ("cannot read") and the
// system's reason. The opener runs what it does with the file through its
// label, which adds the rest once, as a caller-side reporter that holds the
// file's name would: "cannot read the tosser log tosser.log: ...".
struct FileLabel {
  std::string subject;  // "the tosser log"; the name itself for echo.lst
  std::string path;     // as the file was opened

  // Makes `failure`, when it failed on a file (it says what was being done)
  // and is not yet about one, a failure of this file: what was being done,
  // the subject and the path, none for a file known by its fixed name. A
  // failure already about a file stays about it, as a label nearer the
  // failure gave it.
  void describe(RunError& failure) const {
    if (failure.doing().empty()) return;
    failure.about(failure.doing() + " " + subject, path == subject ? std::string() : path);
  }

  // Runs `step` and returns what it returns; a RunError escaping it is
  // described (describe()) on its way.
  template <class Step>
  decltype(auto) run(Step&& step) const {
    try {
      return std::forward<Step>(step)();
    } catch (RunError& failure) {
      describe(failure);
      throw;
    }
  }
};

}  // namespace torva
