// What the record files do with what a disk does wrong, on files in memory
// whose faults come where a test puts them: a fault raises its own number,
// says what failed on which file, and leaves what it found as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "memory_file_system.h"
#include "record/file_guard.h"
#include "record/record_reader.h"
#include "record/record_writer.h"
#include "test_support.h"

namespace torva {
namespace {

using test::FileFaults;
using test::MemoryFileSystem;

RunError driveNotReady() {
  return std::move(RunError(error::kDriveNotReady).because("the drive is not ready"));
}
RunError diskFull() { return std::move(RunError(error::kDiskFull).because("no room left")); }
RunError ioFailure() {
  return std::move(RunError(error::kOtherFailure).because("input/output error"));
}

// Lines enough for several buffers of the reader.
std::string manyLines(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += "line " + std::to_string(i) + " of the log\r\n";
  return bytes;
}

// The files of one case: a log, a bulletin of the run before, one guard for
// a reader and a writer.
struct Disk {
  Disk() {
    files.write("log", "first\r\nsecond\r\n");
    files.write("bulletin", "old bulletin");
  }
  MemoryFileSystem files;
  FileGuard guard{files};
  RecordReader reader{files, 80, &guard};
  RecordWriter writer{files, 135, &guard};
};

struct FaultCase {
  const char* name;
  std::function<void(Disk&)> arrange;
  std::function<void(Disk&)> action;
  int number;
  // What was being done, as the record file says it; its opener adds which
  // file that was.
  std::string failure;
  // What the bulletin holds afterwards.
  std::string bulletin;
};

void openAndRead(Disk& d) {
  d.reader.openInput(FilePath("log"));
  while (!d.reader.atEnd()) d.reader.readNext();
}

void writeAndClose(Disk& d) {
  d.writer.openOutput(FilePath("bulletin"));
  d.writer.writeLine("new line one");
  d.writer.writeLine("new line two");
  d.writer.close();
}

TEST(RecordFileFaults, EachFaultGivesItsNumberAndWhatFailed) {
  const std::vector<FaultCase> cases = {
      {"an input whose drive is not ready",
       [](Disk& d) { d.files.faults("log").open = driveNotReady(); }, openAndRead,
       error::kDriveNotReady, "cannot open", "old bulletin"},
      {"an input that fails to be read", [](Disk& d) { d.files.faults("log").read = ioFailure(); },
       openAndRead, error::kOtherFailure, "cannot read", "old bulletin"},
      {"an input that fails to close", [](Disk& d) { d.files.faults("log").close = ioFailure(); },
       [](Disk& d) {
         openAndRead(d);
         d.reader.close();
       },
       error::kOtherFailure, "cannot close", "old bulletin"},
      {"an input held by another program", [](Disk& d) { d.files.holdElsewhere("log"); },
       openAndRead, error::kAccessDenied, "cannot open", "old bulletin"},
      {"an output held by another program", [](Disk& d) { d.files.holdElsewhere("bulletin"); },
       writeAndClose, error::kAccessDenied, "cannot create", "old bulletin"},
      {"an output whose drive is not ready",
       [](Disk& d) { d.files.faults("bulletin").open = driveNotReady(); }, writeAndClose,
       error::kDriveNotReady, "cannot create", "old bulletin"},
      {"an output on a full disk keeps what fitted",
       [](Disk& d) {
         d.files.faults("bulletin").write = diskFull();
         d.files.faults("bulletin").room = 10;
       },
       writeAndClose, error::kDiskFull, "the disk is full writing", "new line o"},
      {"an output that fails to write",
       [](Disk& d) { d.files.faults("bulletin").write = ioFailure(); }, writeAndClose,
       error::kOtherFailure, "cannot write", ""},
      {"an output that fails to close keeps every line",
       [](Disk& d) { d.files.faults("bulletin").close = ioFailure(); }, writeAndClose,
       error::kOtherFailure, "cannot close", "new line one\r\nnew line two\r\n"},
      {"an output in a missing directory", [](Disk&) {},
       [](Disk& d) { d.writer.openOutput(FilePath("no/bulletin")); }, error::kNoDirectory,
       "cannot create", "old bulletin"},
      {"an output probed in a missing directory", [](Disk&) {},
       [](Disk& d) { d.writer.probeOutput(FilePath("no/bulletin")); }, error::kNoDirectory,
       "cannot create", "old bulletin"},
      {"an output onto the open input, by the lock alone",
       [](Disk& d) { d.files.link("log", "bulletin"); },
       [](Disk& d) {
         RecordReader unguarded(d.files, 80);
         RecordWriter writer(d.files, 135);
         unguarded.openInput(FilePath("log"));
         writer.openOutput(FilePath("bulletin"));
       },
       error::kAccessDenied, "cannot create", "first\r\nsecond\r\n"},
      {"a link to the log put in the output's place after its check",
       [](Disk& d) {
         d.files.beforeOpen = [&d](const std::string& path) {
           if (path == "bulletin") d.files.link("log", "bulletin");
         };
       },
       [](Disk& d) {
         openAndRead(d);
         d.reader.close();
         writeAndClose(d);
       },
       error::kAlreadyOpen, "cannot create", "first\r\nsecond\r\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Disk d;
    c.arrange(d);
    int number = 0;
    std::string failure;
    try {
      c.action(d);
    } catch (const RunError& e) {
      number = e.number();
      failure = e.doing();
    }
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(d.files.bytes("bulletin"), c.bulletin);
    EXPECT_EQ(d.files.bytes("log"), "first\r\nsecond\r\n");
  }
}

// A read that fails past the first buffer comes after every record the
// buffers before it held, and the file is released all the same.
TEST(RecordFileFaults, ReadFaultMidFileComesAfterTheRecordsBefore) {
  MemoryFileSystem files;
  const std::string log = manyLines(20000);
  files.write("log", log);
  files.faults("log").read = ioFailure();
  files.faults("log").goodReads = 2;
  RecordReader reader(files, 80);
  reader.openInput(FilePath("log"));
  int records = 0;
  const int number = test::errorNumberOf([&] {
    for (reader.readNext(); !reader.atEnd(); reader.readNext()) {
      EXPECT_EQ(reader.recordView().substr(0, 5 + std::to_string(records).size()),
                "line " + std::to_string(records));
      ++records;
    }
  });
  EXPECT_EQ(number, error::kOtherFailure);
  // The reader asks for more while it still holds less than its reach (the
  // longest ordinary line) unread, and keeps that much before what it reads.
  const auto linesIn = [&](std::size_t bytes) {
    return std::count(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(bytes), '\n');
  };
  const std::size_t twoBuffers = 2 * RecordReader::kDefaultBufferSize;
  EXPECT_GE(records, linesIn(twoBuffers - 2 * RecordReader::kMinBufferSize));
  EXPECT_LE(records, linesIn(twoBuffers));
  reader.close();
  EXPECT_EQ(files.openCount("log"), 0);
}

// A bulletin refused after its open, and one whose write failed, is released:
// the next open of it finds it free.
TEST(RecordFileFaults, FailedOpensAndWritesReleaseTheFile) {
  MemoryFileSystem files;
  files.write("log", "x\r\n");
  files.write("bulletin", "old");
  FileGuard guard(files);
  RecordReader reader(files, 80, &guard);
  RecordWriter writer(files, 135, &guard);
  reader.openInput(FilePath("log"));
  files.beforeOpen = [&](const std::string& path) {
    if (path == "bulletin") files.link("log", "bulletin");
  };
  EXPECT_EQ(test::errorNumberOf([&] { writer.openOutput(FilePath("bulletin")); }),
            error::kAlreadyOpen);
  EXPECT_EQ(files.openCount("log"), 1);
  files.beforeOpen = nullptr;
  files.write("daily", "");
  files.faults("daily").write = diskFull();
  writer.openOutput(FilePath("daily"));
  writer.writeLine("x");
  EXPECT_EQ(test::errorNumberOf([&] { writer.close(); }), error::kDiskFull);
  EXPECT_EQ(files.openCount("daily"), 0);
  files.faults("daily") = FileFaults{};
  writer.openOutput(FilePath("daily"));
  writer.writeLine("y");
  writer.close();
  EXPECT_EQ(files.bytes("daily"), "y\r\n");
}

// What logrotate and a tosser do to the files beside a run keeps or makes
// identities as on a disk: a rename and a cut keep the file, a copy is
// another; each change is stamped by the clock, a rename leaves the time.
TEST(MemoryFiles, RotationKeepsOrMakesFilesAsADiskDoes) {
  MemoryFileSystem files;
  std::int64_t now = 1'000;
  files.clock = [&] { return now += 10; };
  files.append("log", "one\r\n");
  const FileIdentity first = *files.identityOf("log");
  files.append("log", "two\r\n");
  EXPECT_EQ(files.stampOf("log")->modified, 1'020);
  EXPECT_EQ(files.stampOf("log")->size, 10u);

  files.rename("log", "log.1");
  EXPECT_FALSE(files.exists("log"));
  EXPECT_EQ(files.identityOf("log.1"), first);
  EXPECT_EQ(files.stampOf("log.1")->modified, 1'020);

  files.copy("log.1", "log.2");
  EXPECT_NE(files.identityOf("log.2"), first);
  EXPECT_EQ(files.bytes("log.2"), "one\r\ntwo\r\n");
  EXPECT_EQ(files.stampOf("log.2")->modified, 1'030);
  const FileIdentity copied = *files.identityOf("log.2");
  files.copy("log.1", "log.2");  // over a file there: the same file, its bytes replaced
  EXPECT_EQ(files.identityOf("log.2"), copied);

  files.resize("log.1", 3);
  EXPECT_EQ(files.identityOf("log.1"), first);
  EXPECT_EQ(files.bytes("log.1"), "one");
  EXPECT_EQ(files.stampOf("log.1")->modified, 1'050);
  files.setModified("log.1", 7);
  EXPECT_EQ(files.stampOf("log.1")->modified, 7);

  // A run's own write is stamped too.
  RecordWriter writer(files, 135);
  writer.openOutput(FilePath("daily"));
  writer.writeLine("x");
  writer.close();
  EXPECT_GT(files.stampOf("daily")->modified, 1'050);

  files.makeDirectory("sub");
  std::vector<std::string> names = files.namesIn(".");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"daily", "log.1", "log.2", "sub"}));
}

// A path is the file it leads to however it is spelt.
TEST(MemoryFiles, PathsThroughDotAndDotDotLeadToTheirFile) {
  MemoryFileSystem files;
  files.makeDirectory("sub");
  files.write("log", "x\r\n");
  files.write("sub/old.log", "y\r\n");
  for (const char* path : {"log", "./log", "sub/../log", "sub//../log"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(files.identityOf(path), files.identityOf("log"));
    RecordReader reader(files, 80);
    reader.openInput(FilePath(path));
    reader.readNext();
    EXPECT_EQ(reader.recordView().substr(0, 1), "x");
    reader.close();
  }
  EXPECT_EQ(files.namesIn("./sub"), std::vector<std::string>{"old.log"});
  EXPECT_EQ(files.kindAt("sub/.."), FileKind::kDirectory);
}

// Windows renames no file over one that is open: nor does the file system in
// memory, but for a run's own hold, handed to the replace.
TEST(MemoryFiles, NoFileIsRenamedOverAnOpenOne) {
  MemoryFileSystem files;
  files.write("history", "old");
  {
    auto reader = files.openInput("history", {});
    const NewFile made = files.writeTemporaryBeside("history", "new");
    EXPECT_EQ(test::errorNumberOf([&] { files.replace(made, "history", nullptr); }),
              error::kAccessDenied);
    EXPECT_THROW(files.rename("history", "history.1"), std::logic_error);
    files.removeQuietly(made);
  }
  const auto kept = files.openKept("history", IfMissing::kNothing);
  const NewFile made = files.writeTemporaryBeside("history", "new");
  EXPECT_EQ(test::errorNumberOf([&] { files.replace(made, "history", nullptr); }),
            error::kAccessDenied);
  files.replace(made, "history", kept.get());
  EXPECT_EQ(files.bytes("history"), "new");
}

}  // namespace
}  // namespace torva
