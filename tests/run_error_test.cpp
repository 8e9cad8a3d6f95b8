/*
 * Pins the exact wording a failed run reports, from the bare numbered message to the full
 * explanation. A RunError starts from a number and gathers details through chained calls, and
 * explanation() joins them into one sentence that ends with the number. FileLabel::run wraps a
 * step and, when a RunError passes through, adds the file's name to it. Both tables store finished
 * strings next to the expected ones, so a change in separators or order shows up as a text
 * mismatch.
 */
#include "base/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/file_label.h"

namespace torva {
namespace {

// The number is padded with zeros to three digits, so 7 prints as 007 while 153 stays as it is.
TEST(RunErrorMessage, IsCrLfTextAndThreeDigits) {
  EXPECT_EQ(runErrorMessage(error::kFileNotFound), "\r\nRun time error number: 013");
  EXPECT_EQ(runErrorMessage(error::kSubscriptRange), "\r\nRun time error number: 153");
  EXPECT_EQ(runErrorMessage(error::kDiskFull), "\r\nRun time error number: 007");
}

// Each detail is given once: the first to give it, nearest the failure,
// keeps it; what the run leaves undone comes after the likely cause.
TEST(RunError, ExplanationJoinsItsDetailsInOrder) {
  // The parameter binds only to an rvalue, hence the std::move around the chains. The temporary
  // lives until the full expression ends, and the text is returned by value, so nothing dangles.
  const auto explained = [](RunError&& failure) { return failure.explanation(); };
  // A colon follows the file and semicolons separate the later details. With no reason or hint,
  // the undone part comes straight after the colon.
  const struct {
    const char* name;
    std::string explanation;
    std::string expected;
  } cases[] = {
      {"number alone", explained(RunError(13)), "the run failed (run time error 013)"},
      {"the first of each detail stays",
       explained(std::move(RunError(13)
                               .about("cannot open the tosser log", "tosser.log")
                               .because("No such file or directory")
                               .hinting("the path is relative")
                               .about("cannot open", "other")
                               .because("other")
                               .hinting("other"))),
       "cannot open the tosser log tosser.log: No such file or directory; the path is relative "
       "(run time error 013)"},
      {"what is left undone after the hint",
       explained(std::move(RunError(65)
                               .about("cannot create the daily bulletin", "d")
                               .because("Permission denied")
                               .hinting("it is read-only")
                               .leaving("the monthly bulletin was not written"))),
       "cannot create the daily bulletin d: Permission denied; it is read-only; the monthly "
       "bulletin was not written (run time error 065)"},
      {"undone without a reason or hint",
       explained(std::move(RunError(65)
                               .about("cannot create the daily bulletin", "d")
                               .leaving("the monthly bulletin was not written"))),
       "cannot create the daily bulletin d: the monthly bulletin was not written (run time error "
       "065)"},
      {"fixed name without a path",
       explained(std::move(RunError(146).about("torva.cfg ends before line 4"))),
       "torva.cfg ends before line 4 (run time error 146)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.explanation, c.expected);
  }
}

// The code that opened a file adds which file it is, once, to what the file
// operation said it was doing; what is no failure of a file, or is about one
// already, is left as it is.
TEST(FileLabel, AddsTheFileToWhatWasBeingDone) {
  const FileLabel log{"the tosser log", "tosser.log"};
  const FileLabel rotated{"the rotated tosser log", "tosser.log.1"};
  // Only RunError is caught; another exception type would escape and fail the test. The explicit
  // std::string keeps both returns the same type, as lambda return deduction requires.
  const auto raised = [](const auto& step) {
    try {
      step();
    } catch (const RunError& failure) {
      return failure.explanation();
    }
    return std::string("nothing raised");
  };
  // The steps run while this array is being built, before the first comparison.
  const struct {
    const char* name;
    std::string explanation;
    std::string expected;
  } cases[] = {
      {"a read", raised([&] {
         log.run([] { throw std::move(RunError(24).doing("cannot read").because("I/O error")); });
       }),
       "cannot read the tosser log tosser.log: I/O error (run time error 024)"},
      {"the label nearest the failure stays", raised([&] {
         // The exception leaves rotated.run first, so that label is added and log.run then finds
         // the file already named.
         log.run([&] { rotated.run([] { throw RunError(146).doing("read past the end of"); }); });
       }),
       "read past the end of the rotated tosser log tosser.log.1 (run time error 146)"},
      {"a fixed name without a path", raised([] {
         // Name and path are equal here, and the text shows echo.lst once, not twice.
         FileLabel{"echo.lst", "echo.lst"}.run([] { throw RunError(13).doing("cannot open"); });
       }),
       "cannot open echo.lst (run time error 013)"},
      {"no failure of a file",
       raised([&] { log.run([] { throw std::move(RunError(153).because("slot 51")); }); }),
       "the run failed: slot 51 (run time error 153)"},
      {"a file operation no opener labelled",
       raised([] { throw std::move(RunError(24).doing("cannot read").because("I/O error")); }),
       "cannot read: I/O error (run time error 024)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.explanation, c.expected);
  }
  // When nothing is thrown, run hands back the step's own result.
  EXPECT_EQ(log.run([] { return 7; }), 7);
}

}  // namespace
}  // namespace torva
