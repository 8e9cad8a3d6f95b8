// Which file an open actually reaches: a bulletin is never cut when it turns
// out to be one of the run's inputs, however its path came to name one, and
// the console streams never go into the run's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_label.h"
#include "base/run_error.h"
#include "bulletin_test_support.h"
#include "change_before_open.h"
#include "driver_rig.h"
#include "fake_console.h"
#include "record/file_guard.h"
#include "run/run_driver.h"
#include "test_support.h"

namespace torva {
namespace {

using test::crlf;

const std::string kLog = crlf({
    ": 03 Jan 10:00:00         NET.DEV         Toss=1111  Sent=0522  Dupe=0010",
    ": 05 Jan 23:15:02         NET.DEV         Toss=0123  Sent=0000  Dupe=0000",
});

// The inputs of a run and the bulletins of the run before, in a directory of
// their own; a run of the driver over them on a fixed date.
struct Scene {
  Scene() {
    dir.write("echo.lst", crlf({"NET.DEV        Network development"}));
    writeConfig("tosser.log", "daily.ans", "monthly.ans");
    dir.write("tosser.log", kLog);
    dir.write("daily.ans", "old daily");
    dir.write("monthly.ans", "old monthly");
  }

  void writeConfig(std::string_view log, std::string_view daily, std::string_view monthly) {
    dir.write("torva.cfg", crlf({"Y", "TORVA settings", log, daily, monthly}));
  }

  // A run whose files are opened in `files`.
  int run(bool check = false, FileSystem& files = FileSystem::system()) {
    test::DriverRig rig(files, "FidoNet 1:234/567");
    const int status = check ? rig.check() : rig.run();
    out << rig.out.str();
    errors << rig.errors.str();
    console.calls.insert(console.calls.end(), rig.console.calls.begin(), rig.console.calls.end());
    return status;
  }

  std::string file(std::string_view name) const { return test::readFile(dir.file(name)); }
  std::string inputs() const { return file("echo.lst") + file("torva.cfg") + file("tosser.log"); }
  // The last line on standard error: what failed.
  std::string explanation() const {
    const std::string text = errors.str();
    const std::size_t last = text.rfind("torva: ", text.size() > 1 ? text.size() - 2 : 0);
    return last == std::string::npos ? text : text.substr(last);
  }

  test::TempDir dir;
  test::FakeConsole console;
  std::ostringstream out;
  std::ostringstream errors;
};

// Another user who may write the bulletins' directory, or a tool re-linking
// files, puts a link to an input in a bulletin's place after the run checked
// the bulletin's path and before it opens it: the open is refused with 141
// and the input keeps every byte.
TEST(BulletinSwap, LinkToAnInputPutInPlaceBeforeTheOpenIsRefused) {
  struct Input {
    const char* name;
    const char* subject;
  };
  int swapped = 0;
  for (const Input input : {Input{"echo.lst", "echo.lst"},
                            {"torva.cfg", "torva.cfg"},
                            {"tosser.log", "the tosser log"}}) {
    for (const char* bulletin : {"daily.ans", "monthly.ans"}) {
      for (const bool hard : {true, false}) {
        SCOPED_TRACE(std::string(bulletin) + " by a " + (hard ? "hard" : "symbolic") + " link to " +
                     input.name);
        Scene s;
        const std::string before = s.inputs();
        bool linked = false;
        test::ChangeBeforeOpen swap(bulletin, [&] {
          std::error_code failed;
          std::filesystem::remove(bulletin, failed);
          if (hard) {
            std::filesystem::create_hard_link(input.name, bulletin, failed);
          } else {
            std::filesystem::create_symlink(input.name, bulletin, failed);
          }
          linked = !failed;
        });
        const int status = s.run(false, swap);
        ASSERT_TRUE(swap.done());
        if (!linked) continue;  // no such link on this system
        ++swapped;
        EXPECT_EQ(status, 32);
        EXPECT_EQ(s.out.str(), runErrorMessage(error::kAlreadyOpen));
        EXPECT_EQ(s.inputs(), before);
        EXPECT_NE(s.explanation().find(std::string(": it names ") + input.subject +
                                       ", which TORVA reads and never writes (run time error 141)"),
                  std::string::npos)
            << s.explanation();
        if (std::string_view(bulletin) == "daily.ans") {
          EXPECT_EQ(s.file("monthly.ans"), "old monthly");
        }
      }
    }
  }
  // Every system the program is built for has hard links at least.
  EXPECT_GE(swapped, 6);
}

// The same seam shows the other side: a bulletin swapped for a new file of
// its own is written as always.
TEST(BulletinSwap, SwapForAnotherFileIsWrittenAsAlways) {
  Scene s;
  test::ChangeBeforeOpen swap("daily.ans", [&] {
    std::filesystem::remove("daily.ans");
    s.dir.write("daily.ans", "someone else's");
  });
  EXPECT_EQ(s.run(false, swap), 0);
  EXPECT_TRUE(swap.done());
  EXPECT_EQ(test::linesOf(s.file("daily.ans")).size(), 15u);
}

// What the guard decides by identity alone, as a second name, a link or a
// stream of a file (on NTFS, log.txt:x has log.txt's file index) reaches it.
TEST(FileGuardIdentity, FileOpenedIsComparedByIdentity) {
  const FileIdentity log{7, 100};
  const FileIdentity out{7, 200};
  const FileIdentity other{7, 300};
  // What the guard says of an open, with what its opener calls the file, or
  // "admitted".
  const auto verdict = [](const std::function<void()>& open) {
    const std::optional<RunError> failure = test::runErrorOf(open);
    return failure ? failure->explanation() : std::string("admitted");
  };
  const auto opening = [](FileLabel label, const std::function<void(const std::string&)>& open) {
    return [label, open] { label.run([&] { open(label.path); }); };
  };
  const std::string namesTheLog =
      "the run failed: it names the tosser log, which TORVA reads and never writes (run time "
      "error 141)";
  FileGuard guard(FileSystem::system());
  guard.keepOut(out, "standard output");
  // The reader tells the guard what it opened, the opener what it is.
  guard.openedInput("tosser.log", log);
  guard.name("tosser.log", "the tosser log");
  EXPECT_EQ(verdict(opening({"the daily bulletin", "daily.ans"},
                            [&](const std::string& path) { guard.admitOutput(log, path); })),
            namesTheLog);
  EXPECT_EQ(verdict(opening({"the daily bulletin", "daily.ans"},
                            [&](const std::string& path) { guard.admitOutput(other, path); })),
            "admitted");
  // What has no identity of a file (a device, a pipe on Windows) is no input.
  EXPECT_EQ(
      verdict(opening({"the daily bulletin", "COM1"},
                      [&](const std::string& path) { guard.admitOutput(std::nullopt, path); })),
      "admitted");
  guard.closedInput();
  EXPECT_EQ(verdict(opening({"the monthly bulletin", "monthly.ans"},
                            [&](const std::string& path) { guard.admitOutput(log, path); })),
            namesTheLog);
  EXPECT_EQ(verdict(opening({"echo.lst", "echo.lst"},
                            [&](const std::string& path) { guard.admitInput(out, path); })),
            "standard output goes into echo.lst: TORVA reads that file and never writes it; "
            "send standard output elsewhere (run time error 141)");
  EXPECT_EQ(verdict(opening({"the daily bulletin", "daily.ans"},
                            [&](const std::string& path) { guard.admitOutput(out, path); })),
            "standard output goes into the daily bulletin daily.ans: TORVA writes that file "
            "itself; send standard output elsewhere (run time error 141)");

  FileGuard devices(FileSystem::system());
  devices.openedInput("NUL", std::nullopt, "the tosser log");
  EXPECT_EQ(
      verdict(opening({"the daily bulletin", "COM1"},
                      [&](const std::string& path) { devices.admitOutput(std::nullopt, path); })),
      "admitted");
}

// A run and --check say the same of a bulletin that names an input.
TEST(BulletinOnAnInput, RunAndCheckGiveOneWording) {
  Scene run;
  run.writeConfig("tosser.log", "./tosser.log", "monthly.ans");
  EXPECT_EQ(run.run(), 32);
  const std::string wording =
      "cannot create the daily bulletin ./tosser.log: it names the tosser log, which TORVA reads "
      "and never writes (run time error 141)";
  EXPECT_EQ(run.explanation(), "torva: " + wording + "\n");

  Scene check;
  check.writeConfig("tosser.log", "./tosser.log", "monthly.ans");
  EXPECT_EQ(check.run(/*check=*/true), 32);
  EXPECT_NE(check.out.str().find("  daily    cannot be written: " + wording + "\n"),
            std::string::npos)
      << check.out.str();
}

// On NTFS a stream of a file (tosser.log:x) is that file by its index: a
// bulletin there would add to an input, so it is refused before anything is
// created.
TEST(BulletinOnAnInput, StreamOfAnInputIsThatInput) {
#ifndef _WIN32
  GTEST_SKIP() << "a colon is part of a file's name on this system";
#else
  Scene s;
  EXPECT_EQ(SystemFile::identityOf("tosser.log:x"), SystemFile::identityOf("tosser.log"));
  s.writeConfig("tosser.log", "daily.ans", "echo.lst:x");
  const std::string before = s.inputs();
  EXPECT_EQ(s.run(), 32);
  EXPECT_EQ(s.out.str(), runErrorMessage(error::kAlreadyOpen));
  EXPECT_EQ(s.explanation(),
            "torva: cannot create the monthly bulletin echo.lst:x: it names echo.lst, which TORVA "
            "reads and never writes (run time error 141)\n");
  EXPECT_EQ(s.inputs(), before);
#endif
}

// A bulletin another program holds: the likely holder is named, and a daily
// bulletin that failed leaves the monthly unwritten, as the line says.
TEST(BulletinHeld, SaysWhoLikelyHoldsItAndThatTheMonthlyWasNotWritten) {
  Scene s;
  std::filesystem::remove(s.dir.file("monthly.ans"));
  {
    const test::FileHolder holder(s.dir.file("daily.ans"));
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(s.run(), 32);
  }
  EXPECT_EQ(s.out.str(), runErrorMessage(error::kAccessDenied));
  const std::string line = s.explanation();
  EXPECT_TRUE(line.starts_with("torva: cannot create the daily bulletin daily.ans: ")) << line;
  EXPECT_TRUE(
      line.ends_with("another program has it open: one showing or editing it (a node "
                     "showing it to a caller, an editor), or a second TORVA; the monthly "
                     "bulletin was not written (run time error 065)\n"))
      << line;
  EXPECT_EQ(s.file("daily.ans"), "old daily");
  EXPECT_FALSE(std::filesystem::exists(s.dir.file("monthly.ans")));
}

// What --check says of a bulletin that is no file of its own, and what a
// run and --check warn of a log that is none.
TEST(PathKinds, CheckSaysWhatABulletinPathIsAndALogThatIsNoFileIsWarnedOf) {
  Scene s;
  const std::string null = test::nullDevice();
  const bool fifo = test::makeFifo(s.dir.file("pipe.ans"));
  s.writeConfig("tosser.log", null, fifo ? "pipe.ans" : "monthly.ans");
  EXPECT_EQ(s.run(/*check=*/true), 0);
  const std::string report = s.out.str();
  EXPECT_NE(report.find("  daily    switched off: the null device takes the bulletin and keeps "
                        "nothing\n"),
            std::string::npos)
      << report;
  if (fifo) {
    EXPECT_NE(report.find("  monthly  can be written: it is a FIFO, for a program that reads it; "
                          "the run waits while the FIFO is full\n"),
              std::string::npos)
        << report;
  }

  const std::string warning =
      null + ": is the null device, not a file: it gives no lines, so every figure is 0";
  Scene check;
  check.writeConfig(null, "daily.ans", "monthly.ans");
  EXPECT_EQ(check.run(/*check=*/true), 0);
  EXPECT_NE(check.out.str().find("Warnings\n  " + warning + "\n"), std::string::npos)
      << check.out.str();
  Scene run;
  run.writeConfig(null, "daily.ans", "monthly.ans");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.errors.str(), "torva: warning: " + warning + "\n");
}

// A FIFO as a bulletin: the open never waits for a reader, and the bulletin
// goes into it.
TEST(PathKinds, FifoBulletinOpensWithoutWaiting) {
  Scene s;
  if (!test::makeFifo(s.dir.file("pipe.ans"))) GTEST_SKIP() << "this system has no FIFOs";
  s.writeConfig("tosser.log", "pipe.ans", "monthly.ans");
  EXPECT_EQ(s.run(), 0);
  EXPECT_NE(s.file("monthly.ans").find("NET.DEV"), std::string::npos);
}

// On Windows a name DOS kept for a device is that device in every directory
// and with any extension; NUL alone is the usual way to switch a bulletin off.
TEST(PathKinds, DeviceNamesAreKnownOnlyWhereTheSystemKeepsThem) {
#ifdef _WIN32
  EXPECT_EQ(SystemFile::deviceNameIn("COM1"), "COM1");
  EXPECT_EQ(SystemFile::deviceNameIn("c:\\bbs\\com1.ans"), "COM1");
  EXPECT_EQ(SystemFile::deviceNameIn("CON.ANS"), "CON");
  EXPECT_EQ(SystemFile::deviceNameIn("nul.txt"), "NUL");
  EXPECT_EQ(SystemFile::deviceNameIn("aux"), "AUX");
  EXPECT_EQ(SystemFile::deviceNameIn("LPT1:"), "LPT1");
  EXPECT_EQ(SystemFile::deviceNameIn("com10.ans"), "");
  EXPECT_EQ(SystemFile::deviceNameIn("console.ans"), "");
  EXPECT_EQ(SystemFile::deviceNameIn("daily.ans"), "");

  Scene s;
  s.writeConfig("tosser.log", "nul.ans", "monthly.ans");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.errors.str(),
            "torva: warning: nul.ans: names the device NUL, whatever its directory or extension: "
            "the daily bulletin went to that device, not into a file\n");
  Scene check;
  check.writeConfig("tosser.log", "nul.ans", "NUL");
  EXPECT_EQ(check.run(/*check=*/true), 0);
  EXPECT_NE(check.out.str().find("  daily    can be written, but not into a file: the name "
                                 "stands for the device NUL, whatever its directory or "
                                 "extension\n  monthly  switched off: the null device takes the "
                                 "bulletin and keeps nothing\n"),
            std::string::npos)
      << check.out.str();
#else
  for (const char* name : {"COM1", "aux.ans", "nul.txt", "CON.ANS"}) {
    EXPECT_EQ(SystemFile::deviceNameIn(name), "") << name;
  }
#endif
}

}  // namespace
}  // namespace torva
