/*
 * Drives RecordReader and RecordWriter over small files in temporary directories and checks the
 * records, the two-character statuses, the bytes on disk and the error numbers raised. The reading
 * tests compare what comes back up to status "10", the end, with lists written by hand and, for
 * line ends, with a byte-by-byte reference reader as well. The writing tests go through
 * writeRecords, and the round trips hand its bytes to readRecords at the same record length, 135,
 * so they hold only while writer and reader agree on how bytes are escaped. The opening tests
 * mostly put a reader and a writer under one FileGuard and look at which number an open raises.
 * Each test builds the directories and file objects it needs, so none relies on another having
 * run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/run_error.h"
#include "reader_comparison.h"
#include "record/file_guard.h"
#include "record/record_reader.h"
#include "record/record_writer.h"
#include "reference_reader.h"
#include "test_support.h"

namespace torva {
namespace {

using test::errorNumberOf;
using test::readRecords;
using test::Records;
using test::TempDir;

// One input file and what reading it with records of 80 bytes must give. The expected records are
// written without their trailing spaces, so an empty text stands for a record of 80 spaces.
struct ReadCase {
  const char* name;
  // A std::string rather than a literal pointer, because some cases contain NUL. Those cases pass
  // their length explicitly, as the text would otherwise stop at the first NUL.
  std::string bytes;
  // Ends with {"", "10"}, the read that finds no more data. "00" marks an ordinary record and "04"
  // one that was cut short by a NUL as the file's last byte.
  Records expected;
};

// The cases fix the column arithmetic and what a full record consumes. In "a\tb" the tab stands at
// column 1 and fills up to column 8, so seven spaces follow the a. A line of exactly 80 bytes
// takes its CR LF with it and leaves no empty record behind. A tab after 76 bytes also fills the
// record to 80, but there the CR stays unread and the next read gives a record of spaces.
TEST(RecordFileRead, FollowsTheReadingRules) {
  const std::string eighty(80, 'x');
  // Five bytes too long for one record: the first read gives the 80 a's, and the next goes on in
  // the same line with "bcdef".
  const std::string eightyFive = std::string(80, 'a') + "bcdef";
  const std::vector<ReadCase> cases = {
      {"line of exactly 80 then CR LF",
       eighty + "\r\nnext\r\n",
       {{eighty, "00"}, {"next", "00"}, {"", "10"}}},
      {"line of 85 gives two records",
       eightyFive + "\r\n",
       {{std::string(80, 'a'), "00"}, {"bcdef", "00"}, {"", "10"}}},
      {"tab expands to the next multiple of eight", "a\tb\r\n", {{"a       b", "00"}, {"", "10"}}},
      {"tab at a stop still gives eight spaces",
       "12345678\tb\r\n",
       {{"12345678        b", "00"}, {"", "10"}}},
      {"empty line is a record of spaces", "\r\nx\r\n", {{"", "00"}, {"x", "00"}, {"", "10"}}},
      {"last line without CR", "a\r\nlast", {{"a", "00"}, {"last", "00"}, {"", "10"}}},
      {"only a Ctrl-Z", "\x1a", {{"", "10"}}},
      {"Ctrl-Z ends the data",
       "ab\x1a"
       "cd\r\n",
       {{"ab", "00"}, {"", "10"}}},
      {"empty file", "", {{"", "10"}}},
      {"NUL makes the next byte data",
       std::string("a\0\rb\0\0c\r\n", 9),
       {{std::string("a\rb\0c", 5), "00"}, {"", "10"}}},
      {"NUL as the very last byte", std::string("ab\0", 3), {{"ab", "04"}, {"", "10"}}},
      {"NUL alone", std::string("\0", 1), {{"", "04"}, {"", "10"}}},
      {"other control bytes are stored",
       "a\x07"
       "b\x1b[0m\r\n",
       {{"a\x07"
         "b\x1b[0m",
         "00"},
        {"", "10"}}},
      {"CP437 bytes pass through", "\xC9\xCD\xBB\r\n", {{"\xC9\xCD\xBB", "00"}, {"", "10"}}},
      {"full record leaves a non-CR byte for the next read",
       eighty + "y\r\n",
       {{eighty, "00"}, {"y", "00"}, {"", "10"}}},
      {"full record leaves a tab after it for the next read",
       "a\r\n" + eighty + "\ty\r\n" + eighty + "\ty\r\n",
       {{"a", "00"},
        {eighty, "00"},
        {"        y", "00"},
        {eighty, "00"},
        {"        y", "00"},
        {"", "10"}}},
      {"tab that fills the record leaves the CR after it",
       std::string(76, 'x') + "\t\r\nz\r\n",
       {{std::string(76, 'x'), "00"}, {"", "00"}, {"z", "00"}, {"", "10"}}},
  };
  for (const ReadCase& c : cases) {
    // The case name goes into the failure message, since the loop carries on after a mismatch and
    // the values alone would not tell which case it was.
    EXPECT_EQ(readRecords(c.bytes), c.expected) << c.name;
  }
}

// Every way a line may end, and mixes of them: CR LF, LF CR, CR and LF alone
// each end a line once; an LF is skipped only beside the CR that ends the
// line. Each case is read by the reader record by record, in the pass over
// the whole file and by the byte-by-byte reference, with a buffer small
// enough that line ends straddle its refills.
TEST(RecordFileRead, LineEndsOfEveryKind) {
  const std::string eighty(80, 'x');
  const std::vector<ReadCase> cases = {
      {"CR LF", "ab\r\ncd\r\n", {{"ab", "00"}, {"cd", "00"}, {"", "10"}}},
      {"LF alone", "ab\ncd\n", {{"ab", "00"}, {"cd", "00"}, {"", "10"}}},
      {"LF CR", "ab\n\rcd\n\r", {{"ab", "00"}, {"cd", "00"}, {"", "10"}}},
      {"CR alone", "ab\rcd\r", {{"ab", "00"}, {"cd", "00"}, {"", "10"}}},
      {"all four mixed",
       "a\r\nb\nc\rd\n\re",
       {{"a", "00"}, {"b", "00"}, {"c", "00"}, {"d", "00"}, {"e", "00"}, {"", "10"}}},
      {"empty lines of each kind",
       "\n\na\r\n\r\nb\n\r\n\rc",
       {{"", "00"},
        {"", "00"},
        {"a", "00"},
        {"", "00"},
        {"b", "00"},
        {"", "00"},
        {"c", "00"},
        {"", "10"}}},
      {"LF as the first byte", "\nab", {{"", "00"}, {"ab", "00"}, {"", "10"}}},
      {"LF as the last byte", "ab\n", {{"ab", "00"}, {"", "10"}}},
      {"full record takes the LF after it",
       eighty + "\nnext\n",
       {{eighty, "00"}, {"next", "00"}, {"", "10"}}},
      {"full record leaves an LF before a CR",
       eighty + "\n\rnext\n\r",
       {{eighty, "00"}, {"", "00"}, {"next", "00"}, {"", "10"}}},
      {"line of 85 ended by LF gives two records",
       std::string(80, 'a') + "bcdef\nz",
       {{std::string(80, 'a'), "00"}, {"bcdef", "00"}, {"z", "00"}, {"", "10"}}},
      {"tab that fills the record leaves the LF after it",
       std::string(76, 'x') + "\t\nz\n",
       {{std::string(76, 'x'), "00"}, {"", "00"}, {"z", "00"}, {"", "10"}}},
      {"NUL makes an LF data", std::string("a\0\nb\n", 5), {{"a\nb", "00"}, {"", "10"}}},
      {"an LF after a CR made data ends the line",
       std::string("a\0\r\nb\n", 6),
       {{"a\r", "00"}, {"b", "00"}, {"", "10"}}},
      {"an LF after a NUL made data ends the line",
       std::string("a\0\0\nb", 5),
       {{std::string("a\0", 2), "00"}, {"b", "00"}, {"", "10"}}},
      {"a CR made data after an LF is the next line's",
       std::string("a\n\0\rb\n", 6),
       {{"a", "00"}, {"\rb", "00"}, {"", "10"}}},
      {"an LF line, then an empty CR LF line: LF CR and an LF, one line end",
       "a\n\r\nb\n",
       {{"a", "00"}, {"b", "00"}, {"", "10"}}},
      {"LF before a Ctrl-Z",
       "a\n\x1a"
       "b\n",
       {{"a", "00"}, {"", "10"}}},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readRecords(c.bytes), c.expected);
    // The reference is held against the hand-written list too. Otherwise the comparison further
    // down could pass with reader and reference sharing one mistake.
    test::ReferenceReader reference(c.bytes, 80);
    Records fromReference;
    // The end is pushed before the condition is tested, so the list closes with the "10" entry
    // just as the expected one does.
    do {
      fromReference.push_back(reference.next());
      // The reference pads its records to 80, the expected ones are bare. For a record of nothing
      // but spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
      // erased.
      fromReference.back().first.erase(fromReference.back().first.find_last_not_of(' ') + 1);
    } while (fromReference.back().second != "10");
    EXPECT_EQ(fromReference, c.expected);
    // A line end at every place of the smallest buffer.
    for (std::size_t pad = 0; pad < 8; ++pad) {
      // The run of p's ends 0 to 7 bytes short of the smallest buffer size. With pad 0 its CR is
      // the first byte past that size, with pad 1 the CR is the last byte before it and the LF the
      // first after, and with pad 7 the first five bytes of the case lie before it.
      const std::string shifted =
          std::string(RecordReader::kMinBufferSize - pad, 'p') + "\r\n" + c.bytes;
      // firstDifference needs a reader that is bound but closed, as it opens and closes the file
      // itself for each way of reading.
      RecordReader file(FileSystem::system(), 80, nullptr, RecordReader::kMinBufferSize);
      EXPECT_EQ(test::firstDifference(file, dir.write("shifted", shifted), shifted), "")
          << "shifted by " << pad;
    }
  }
}

TEST(RecordFileRead, ReadAfterEndIsError146) {
  TempDir dir;
  RecordReader file(FileSystem::system(), 80);
  file.openInput(FilePath(dir.write("empty", "")));
  // Reaching the end is an ordinary result, reported by the status alone. Only a further read
  // raises an error.
  file.readNext();
  EXPECT_EQ(file.status().view(), "10");
  EXPECT_EQ(errorNumberOf([&] { file.readNext(); }), error::kReadAfterEnd);
}

TEST(RecordFileRead, RecordAfterEndIsAllSpaces) {
  TempDir dir;
  RecordReader file(FileSystem::system(), 80);
  file.openInput(FilePath(dir.write("one", "abc\r\n")));
  file.readNext();
  // This read finds the end. It must also clear the record, or "abc" from the read before would
  // still be seen in it.
  file.readNext();
  EXPECT_EQ(file.recordView(), std::string(80, ' '));
}

// A reader that has reached its end lends its buffer to one that reads on;
// one still in the middle of its file keeps its own.
TEST(RecordFileRead, BuffersChangeHandsOnlyAtTheEnd) {
  TempDir dir;
  std::string bytes;
  // Each line is 60 letters and CR LF, 62 bytes, so line n starts at byte 62 * n. The letter
  // changes from line to line, so a line lost or read twice would show.
  for (int i = 0; i < 3000; ++i) bytes += std::string(60, static_cast<char>('a' + i % 26)) + "\r\n";
  const std::string path = dir.write("lines", bytes);
  RecordReader whole(FileSystem::system(), 80);
  RecordReader small(FileSystem::system(), 80, nullptr, RecordReader::kMinBufferSize);
  whole.openInput(FilePath(path));
  whole.limitReading(62 * 1000);
  EXPECT_EQ(whole.readNext(), std::string(60, 'a') + std::string(20, ' '));
  // One line has been read and 999 remain before the limit, so the exchange must be refused, and
  // the reads that follow must still work.
  EXPECT_EQ(errorNumberOf([&] { small.exchangeBuffers(whole); }), error::kAlreadyOpen);
  for (int i = 1; i < 1000; ++i) whole.readNext();
  // The loop has read the last line before the limit. It takes one more read to find the end and
  // make atEnd true.
  whole.readNext();
  ASSERT_TRUE(whole.atEnd());
  small.exchangeBuffers(whole);
  small.openPart(whole, FilePart{62 * 1000, std::nullopt});
  // Now the small reader is the one in the middle of its data, so the same call is refused from
  // its side, even though the other has reached its end.
  EXPECT_EQ(errorNumberOf([&] { small.exchangeBuffers(whole); }), error::kAlreadyOpen);
  for (int i = 1000; i < 3000; ++i) {
    ASSERT_EQ(small.readNext(),
              std::string(60, static_cast<char>('a' + i % 26)) + std::string(20, ' '))
        << "line " << i;
  }
  small.readNext();
  EXPECT_TRUE(small.atEnd());
  small.close();
  // With the small reader closed the exchange is allowed again, while the other is at its end but
  // not yet closed.
  small.exchangeBuffers(whole);
  whole.close();
}

TEST(RecordFileRead, LinesAcrossBufferBoundaries) {
  // Long enough that lines straddle the read buffer many times over.
  std::string bytes;
  Records expected;
  // The fixed seed gives the same line lengths on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 89, so the file has empty lines, lines that fit and lines that need a
    // second record.
    std::string line(random() % 90, static_cast<char>('a' + i % 26));
    bytes += line + "\r\n";
    // Strictly more than 80: a line of exactly 80 bytes is one record, because the full record
    // takes the line end after it. A line of 85 gives records of 80 and 5.
    if (line.size() > 80) {
      expected.push_back({line.substr(0, 80), "00"});
      expected.push_back({line.substr(80), "00"});
    } else {
      expected.push_back({line, "00"});
    }
  }
  expected.push_back({"", "10"});
  EXPECT_EQ(readRecords(bytes), expected);
}

// Writes the records to a new file and returns the file's raw bytes. The writer is closed before
// the file is read back, so the result is what a finished file holds, and it is taken before the
// temporary directory goes out of scope.
std::string writeRecords(const std::vector<std::string>& records, std::size_t length = 135) {
  TempDir dir;
  RecordWriter file(FileSystem::system(), length);
  file.openOutput(FilePath(dir.file("out.txt")));
  for (const std::string& record : records) file.writeLine(record);
  file.close();
  return test::readFile(dir.file("out.txt"));
}

// Padding is never stored: 40 letters in a record of 135 take 42 bytes with their CR LF, and an
// empty record is a bare CR LF. Leading spaces belong to the data and stay.
TEST(RecordFileWrite, DropsTrailingSpacesAndEndsWithCrLf) {
  EXPECT_EQ(writeRecords({std::string(40, 'a')}), std::string(40, 'a') + "\r\n");
  EXPECT_EQ(writeRecords({""}), "\r\n");
  EXPECT_EQ(writeRecords({"  x  "}), "  x\r\n");
}

TEST(RecordFileWrite, EscapesBytesBelowEscWithNul) {
  // The byte 0x07 gets a NUL before it, which makes six bytes in all: a, 00, 07, z, CR, LF. The
  // length is given because the text contains that NUL.
  EXPECT_EQ(writeRecords({"a\x07z"}), std::string("a\0\x07z\r\n", 6));
  // ESC itself, 0x1B, is the first value written without a NUL, so colour sequences reach the file
  // unchanged.
  EXPECT_EQ(writeRecords({"\x1b[0;31m\xBA\xCD"}), "\x1b[0;31m\xBA\xCD\r\n");
}

// The 256 values are split over two records of 128, each with a closing x, 129 bytes that fit into
// 135. The first holds NUL, tab, LF, CR and Ctrl-Z, which would expand, end the line or end the
// data on reading if the writer did not put a NUL before them.
TEST(RecordFileWrite, RoundTripsEveryByteValue) {
  std::vector<std::string> records;
  for (int start = 0; start < 256; start += 128) {
    std::string record;
    for (int b = start; b < start + 128 && record.size() < 134; ++b) {
      record += static_cast<char>(b);
    }
    record += 'x';  // a last byte that is not a space keeps the spaces inside
    records.push_back(record.substr(0, 135));
  }
  const std::string bytes = writeRecords(records);
  Records expected;
  for (const std::string& r : records) expected.push_back({r, "00"});
  expected.push_back({"", "10"});
  EXPECT_EQ(readRecords(bytes, 135), expected);
}

// Any record, whatever its bytes, comes back from the file as it was written
// (trailing spaces aside, which reading pads back).
TEST(RecordFileWrite, AnyRecordRoundTrips) {
  std::mt19937 random(135);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<std::size_t> spaces(0, 135);
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) {
    std::string record(135, ' ');
    // Between 0 and 135 bytes are random and the rest stay spaces, so both entirely blank and
    // entirely filled records can occur.
    const std::size_t used = 135 - spaces(random);
    for (std::size_t at = 0; at < used; ++at) record[at] = static_cast<char>(anyByte(random));
    records.push_back(record);
  }
  const std::string bytes = writeRecords(records);
  const Records read = readRecords(bytes, 135);
  // Stops the test on a wrong count, because the loop below indexes both lists by the same number.
  // The extra entry is the end.
  ASSERT_EQ(read.size(), records.size() + 1);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string expected = records[i];
    // The random part may itself end in spaces, so the text is trimmed by content and not at the
    // length drawn above. A blank record becomes empty, as npos + 1 is 0.
    expected.erase(expected.find_last_not_of(' ') + 1);
    ASSERT_EQ(read[i], (test::Record{expected, "00"})) << "record " << i;
  }
  EXPECT_EQ(read.back().second, "10");
}

TEST(RecordFileWrite, OutputExistsEmptyFromTheOpen) {
  TempDir dir;
  const std::string path = dir.write("bulletin", "old contents");
  RecordWriter file(FileSystem::system(), 135);
  file.openOutput(FilePath(path));
  // The old contents must be gone as soon as the open returns, before any record is written.
  EXPECT_EQ(test::readFile(path), "");
  file.close();
  // Closing without a write adds nothing, not even a line end.
  EXPECT_EQ(test::readFile(path), "");
}

// A field gives at most 35 bytes of path. A longer one is shortened and marked as cut, so that an
// open can refuse it instead of using the shortened name.
TEST(RecordFileName, PathEndsAtTheFirstSpaceOrNul) {
  EXPECT_EQ(FilePath::ofField("log.txt remark").text, "log.txt");
  EXPECT_EQ(FilePath::ofField(std::string_view("a\0b", 3)).text, "a");
  EXPECT_EQ(FilePath::ofField("").text, "");
  EXPECT_EQ(FilePath::ofField(std::string(40, 'p')).text, std::string(35, 'p'));
  EXPECT_TRUE(FilePath::ofField(std::string(40, 'p')).cut);
}

// One way for an open, read, write or close to fail. The action gets an empty directory and a
// closed reader and writer under a common guard. The number checked is that of whichever step
// raises first, so the preparing steps in an action must succeed.
struct OpenFault {
  const char* name;
  std::function<void(TempDir&, RecordReader&, RecordWriter&)> action;
  int expected;
};

// The system's own faults; those of a disk that fails or fills up are shown
// on files in memory (memory_file_test.cpp).
TEST(RecordFileOpen, RealFaultsGiveTheirNumbers) {
  using In = RecordReader;
  using Out = RecordWriter;
  // Not const, because one more case is added below on systems that have the file it needs.
  std::vector<OpenFault> cases = {
      {"missing file", [](TempDir& d, In& a, Out&) { a.openInput(FilePath(d.file("nothing"))); },
       error::kFileNotFound},
      {"missing directory for input",
       [](TempDir& d, In& a, Out&) { a.openInput(FilePath(d.file("nodir/log"))); },
       error::kNoDirectory},
      {"missing directory for output",
       [](TempDir& d, In&, Out& b) { b.openOutput(FilePath(d.file("nodir/out"))); },
       error::kNoDirectory},
      {"a file used as a directory",
       [](TempDir& d, In& a, Out&) {
         d.write("plain", "x");
         a.openInput(FilePath(d.file("plain/log")));
       },
       error::kNoDirectory},
      {"a directory as input",
       [](TempDir& d, In& a, Out&) { a.openInput(FilePath(d.path().string())); },
       error::kAccessDenied},
      {"a directory as output",
       [](TempDir& d, In&, Out& b) { b.openOutput(FilePath(d.path().string())); },
       error::kAccessDenied},
      {"blank name", [](TempDir&, In& a, Out&) { a.openInput(FilePath()); }, error::kIllegalName},
      {"a path cut at column 35",
       [](TempDir& d, In& a, Out&) {
         // A file with the shortened name really exists, so an open that ignored the cut would
         // succeed on it and the case would fail.
         d.write(std::string(35, 'p'), "x\r\n");
         a.openInput(FilePath::ofField(std::string(36, 'p')));
       },
       error::kIllegalName},
      {"output onto a file read before, now closed",
       [](TempDir& d, In& a, Out& b) {
         a.openInput(FilePath(d.write("echo.lst", "x\r\n")));
         a.close();
         b.openOutput(FilePath("./echo.lst"));
       },
       error::kAlreadyOpen},
      {"same path text as the open log",
       [](TempDir& d, In& a, Out& b) {
         a.openInput(FilePath(d.write("log", "x\r\n")));
         b.openOutput(FilePath(d.file("log")));
       },
       error::kAlreadyOpen},
      {"same file under another name",
       [](TempDir& d, In& a, Out& b) {
         a.openInput(FilePath(d.write("log", "x\r\n")));
         // The added "/./" makes the path texts differ while both lead to one file, so comparing
         // the texts would not be enough.
         b.openOutput(FilePath(d.path().string() + "/./log"));
       },
       error::kAlreadyOpen},
      {"a hard link to the open log",
       [](TempDir& d, In& a, Out& b) {
         a.openInput(FilePath(d.write("log", "x\r\n")));
         // A hard link has a name of its own, and nothing in the two paths shows that they share
         // one file. Only the identity of the file itself can tell.
         std::filesystem::create_hard_link(d.file("log"), d.file("link"));
         b.openOutput(FilePath(d.file("link")));
       },
       error::kAlreadyOpen},
      {"input on the open output",
       [](TempDir& d, In& a, Out& b) {
         // The reverse order of the cases above: the output is open first, and it is the input
         // that must be refused.
         b.openOutput(FilePath(d.file("out")));
         a.openInput(FilePath(d.file("out")));
       },
       error::kAlreadyOpen},
      {"opening an open file",
       [](TempDir& d, In& a, Out&) {
         a.openInput(FilePath(d.write("log", "x\r\n")));
         a.openInput(FilePath(d.file("log")));
       },
       error::kAlreadyOpen},
      {"read of a closed file", [](TempDir&, In& a, Out&) { a.readNext(); },
       error::kNotOpenForInput},
      {"write to a closed file", [](TempDir&, In&, Out& b) { b.writeLine("x"); },
       error::kNotOpenForOutput},
      {"close of a closed file", [](TempDir&, In& a, Out&) { a.close(); }, error::kNotOpen},
  };
#ifndef _WIN32
  // On Linux this file opens and then fails to be read.
  if (std::filesystem::exists("/proc/self/mem")) {
    cases.push_back({"a file that opens and then fails to be read",
                     [](TempDir&, In& a, Out&) {
                       // The file shows the process's own memory, and address 0, where reading
                       // starts, is normally not mapped.
                       a.openInput(FilePath("/proc/self/mem"));
                       a.readNext();
                     },
                     error::kOtherFailure});
  }
#endif
  for (const OpenFault& c : cases) {
    TempDir dir;
    // Declared before the reader and the writer, which are given its address, so it is destroyed
    // after them. A new guard for each case keeps the files noted in one from affecting the next.
    FileGuard guard(FileSystem::system());
    RecordReader a(FileSystem::system(), 80, &guard);
    RecordWriter b(FileSystem::system(), 135, &guard);
    EXPECT_EQ(errorNumberOf([&] { c.action(dir, a, b); }), c.expected) << c.name;
  }
}

TEST(RecordFileOpen, FilesHeldByAnotherProgramAreRefusedAndKept) {
  for (const bool forOutput : {false, true}) {
    SCOPED_TRACE(forOutput ? "output" : "input");
    TempDir dir;
    const std::string path = dir.write("held", "another program's bytes\r\n");
    RecordReader reader(FileSystem::system(), 80);
    RecordWriter writer(FileSystem::system(), 135);
    {
      const test::FileHolder holder(path);
      // Without a hold that took effect the refusal below would prove nothing.
      ASSERT_TRUE(holder.held());
      EXPECT_EQ(errorNumberOf([&] {
                  forOutput ? writer.openOutput(FilePath(path)) : reader.openInput(FilePath(path));
                }),
                error::kAccessDenied);
    }
    // Checked after the holder is gone, as the hold could stop this read too. For output it shows
    // that the refusal comes before the file is emptied, which a successful open does at once.
    EXPECT_EQ(test::readFile(path), "another program's bytes\r\n");
  }
}

// A path is bytes of DOS text: on Windows those of the OEM code page (0x84 is
// "a" with two dots in code pages 437 and 850), elsewhere the name's own bytes.
TEST(RecordFileOpen, PathBytesNameTheFileAsDosWroteThem) {
  TempDir dir;
#ifdef _WIN32
  const std::filesystem::path onDisk = dir.path() / std::filesystem::path(L"\u00e4rger.log");
#else
  const std::filesystem::path onDisk = dir.path() / "\x84rger.log";
#endif
  // The temporary stream is closed at the end of this statement, so the line is in the file before
  // the reader opens it.
  std::ofstream(onDisk, std::ios::binary) << "first line\r\n";
  RecordReader file(FileSystem::system(), 80);
  // On Windows the separator is a wide character, and the path built here is made of bytes.
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  file.openInput(FilePath(dir.path().string() + separator + "\x84rger.log"));
  file.readNext();
  EXPECT_EQ(file.recordView().substr(0, 10), "first line");
  file.close();
}

TEST(RecordFileOpen, BothForInputOnTheSamePathIsAllowed) {
  TempDir dir;
  FileGuard guard(FileSystem::system());
  RecordReader a(FileSystem::system(), 80, &guard);
  RecordReader b(FileSystem::system(), 80, &guard);
  a.openInput(FilePath(dir.write("log", "x\r\n")));
  // Two readers cannot disturb each other, so the shared guard lets them have one file. It refuses
  // when one of the two is an output.
  EXPECT_NO_THROW(b.openInput(FilePath(dir.file("log"))));
}

TEST(RecordFileOpen, TooManyOpenFilesIsError014) {
  TempDir dir;
  const std::string path = dir.write("log", "x\r\n");
  // A RunError raised and an open failed beforehand: the undefined-behaviour
  // checks look at the types of the error and of the file released once, with
  // descriptors of their own, which the limit leaves none for.
  RecordReader file(FileSystem::system(), 80);
  EXPECT_EQ(errorNumberOf([&] { file.openInput(FilePath("missing")); }), error::kFileNotFound);
  // A value set in advance and checked after the block, so that the comparison and any failure
  // message come once the limit object is gone.
  int number = -1;
  {
    const test::OpenFileLimit none(0);
    if (!none.applied()) GTEST_SKIP() << "this system sets no limit on open files";
    number = errorNumberOf([&] { file.openInput(FilePath(path)); });
  }
  EXPECT_EQ(number, error::kTooManyFiles);
}

TEST(RecordFileOpen, ReopensFromTheStartAfterClose) {
  TempDir dir;
  RecordReader file(FileSystem::system(), 80);
  file.openInput(FilePath(dir.write("log", "one\r\ntwo\r\n")));
  file.readNext();
  file.readNext();
  // The third read finds the end, so the reader is closed with status "10" and its position behind
  // the data. The open that follows must reset both.
  file.readNext();
  file.close();
  file.openInput(FilePath(dir.write("log", "one\r\ntwo\r\n")));
  file.readNext();
  EXPECT_EQ(file.recordView().substr(0, 3), "one");
  EXPECT_EQ(file.status().view(), "00");
}

}  // namespace
}  // namespace torva
