// The buffered reader against the byte-by-byte reference on random files that
// are dense in the bytes the reading rules treat specially, with lines of every
// length and buffers small enough that records straddle their boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "reader_comparison.h"
#include "test_support.h"

namespace torva {
namespace {

std::string randomFile(std::mt19937& random, std::size_t size) {
  static constexpr char kSpecial[] = {'\r', '\n', '\t', '\0', '\x1a', '\x07', '\x1b', ' '};
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> special(0, sizeof kSpecial - 1);
  std::uniform_int_distribution<int> lineLength(0, 180);
  std::string bytes;
  while (bytes.size() < size) {
    // Lines of any length, most of them plain, some with tabs alone, the
    // others salted with special and arbitrary bytes. Lines ending right at a record's end, or one
    // byte either side, are where the rules for full records apply.
    static constexpr int kEdges[] = {79, 80, 81, 134, 135, 136};
    const int line = pick(random) < 30 ? kEdges[pick(random) % 6] : lineLength(random);
    const bool salted = pick(random) < 40;
    const bool tabbed = !salted && pick(random) < 30;
    for (int i = 0; i < line; ++i) {
      const int kind = salted ? pick(random) : 0;
      if (tabbed && pick(random) < 8) {
        bytes += '\t';
      } else if (kind < 80) {
        // Marks, at a line's start and anywhere else, as where a long
        // line's next record starts.
        const int mark = i == 0 || tabbed ? pick(random) : 99;
        bytes += mark < 10 ? ':' : mark < 15 ? '!' : static_cast<char>(letter(random));
      } else if (kind < 95) {
        char c = kSpecial[special(random)];
        // Ctrl-Z ends the data, so keep it rare enough to read on past it.
        if (c == '\x1a' && pick(random) < 90) c = '\t';
        bytes += c;
      } else {
        bytes += static_cast<char>(anyByte(random));
      }
    }
    // Line ends of every kind, an LF beside a CR made data among them.
    static const std::string kEnds[] = {"\n", "\n\r", "\r", std::string("\0\r\n", 3),
                                        std::string("\n\0\r", 3)};
    const int end = pick(random);
    if (end < 50) {
      bytes += "\r\n";
    } else if (end < 60) {
      bytes += kSpecial[special(random)];  // runs on into the next line
    } else {
      bytes += kEnds[end % 5];
    }
  }
  if (pick(random) < 10) bytes += '\0';
  return bytes;
}

// What first differs from the reference, as `firstDifference()` finds it,
// with the loop over ordinary lines built for AVX2, where the processor has
// it, and with the loop built for any processor; empty when neither differs.
template <class FirstDifference>
std::string firstDifferenceEitherBuild(FirstDifference firstDifference) {
  for (bool avx2 : {true, false}) {
    LineDecoder::setAvx2(avx2);
    const std::string difference = firstDifference();
    LineDecoder::setAvx2(true);
    if (!difference.empty()) return difference + (avx2 ? ", built for AVX2" : ", generic build");
  }
  return "";
}

// The same for the file `name` among `files`.
std::string firstDifferenceEitherBuild(test::MemoryFileSystem& files, const std::string& name,
                                       const std::string& bytes, std::size_t length,
                                       std::size_t bufferSize) {
  return firstDifferenceEitherBuild([&] {
    RecordReader file(files, length, nullptr, bufferSize);
    return test::firstDifference(file, name, bytes);
  });
}

TEST(RecordReaderDifferential, MatchesTheReferenceOnRandomFiles) {
  std::mt19937 random(20261222);
  test::TempDir dir;
  const std::string path = dir.file("random.txt");
  const std::size_t sizes[] = {0, 1, 7, 300, 5000, 70000};
  const std::size_t buffers[] = {RecordReader::kMinBufferSize, 401, 4096,
                                 RecordReader::kDefaultBufferSize};
  int files = 0;
  for (int round = 0; round < 40; ++round) {
    for (std::size_t size : sizes) {
      const std::string bytes = randomFile(random, size);
      test::writeFile(path, bytes);
      for (std::size_t length : {std::size_t{80}, std::size_t{135}}) {
        for (std::size_t bufferSize : buffers) {
          SCOPED_TRACE(testing::Message() << "file " << files << " size " << bytes.size()
                                          << " length " << length << " buffer " << bufferSize);
          ASSERT_EQ(firstDifferenceEitherBuild([&] {
                      RecordReader file(FileSystem::system(), length, nullptr, bufferSize);
                      return test::firstDifference(file, path, bytes);
                    }),
                    "");
        }
        // Cut into parts as small as a line or two, each part's start is
        // where a read from the start has a record begin.
        ASSERT_EQ(test::firstPartDifference(path, bytes, length, 24), "");
      }
      ++files;
    }
  }
}

// A cut is made after the first line end at or after its even place: in a
// long line that end lies beyond the first KiB looked at, and a line longer
// than the whole window looked at cuts nothing.
TEST(RecordReaderDifferential, PartsOfLongLinesBeginAfterTheirLineEnds) {
  test::TempDir dir;
  std::string bytes;
  for (int line = 0; line < 64; ++line) bytes += std::string(5998, 'x') + "\r\n";
  std::string path = dir.write("long.txt", bytes);
  {
    RecordReader whole(FileSystem::system(), 135);
    whole.openInput(FilePath(path));
    const std::vector<FilePart> parts = whole.parts(8, 1024);
    whole.close();
    ASSERT_EQ(parts.size(), 8u);
    // Each even place is a line's first byte; its line ends 5998 bytes on.
    for (std::size_t k = 1; k < parts.size(); ++k) {
      EXPECT_EQ(parts[k].begin, 48000 * k + 6000) << "part " << k;
    }
  }
  EXPECT_EQ(test::firstPartDifference(path, bytes, 135, 1024), "");

  const std::string longer = std::string(60000, 'x') + "\r\n" + std::string(100, 'y') + "\r\n";
  path = dir.write("longer.txt", longer);
  RecordReader whole(FileSystem::system(), 135);
  whole.openInput(FilePath(path));
  EXPECT_EQ(whole.parts(2, 1024).size(), 1u);
  whole.close();
}

// Long lines of tabs and letters with marks here and there, most of them
// starting with neither mark: a record after the first starts with a mark
// only where the tabs before it fall just so, and that record must still be
// read where a line that cannot count is otherwise passed over.
TEST(RecordReaderDifferential, TabbedLinesGiveEveryRecordThatStartsWithAMark) {
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> pick(0, 99);
  test::MemoryFileSystem files;
  for (int round = 0; round < 60; ++round) {
    // From no tabs at all to a line of tabs, and from marks all along
    // the line to marks only among its first bytes.
    const int tabs = std::array{0, 3, 30, 60, 90}[static_cast<std::size_t>(round % 5)];
    const int marks = round % 3 == 0 ? 2 : 8;
    const int markedStretch = round % 7 == 0 ? 24 : 300;
    std::string bytes;
    while (bytes.size() < 20000) {
      const int length = pick(random) * 3;
      bytes += pick(random) < 10 ? ':' : 'x';
      for (int i = 1; i < length; ++i) {
        const int kind = pick(random);
        if (kind < tabs) {
          bytes += '\t';
        } else if (i < markedStretch && kind - tabs < marks) {
          bytes += kind % 2 ? ':' : '!';
        } else {
          bytes += static_cast<char>('a' + kind % 26);
        }
      }
      bytes += pick(random) < 70 ? "\r\n" : "\n";
    }
    files.write("tabbed.txt", bytes);
    for (std::size_t length :
         {std::size_t{9}, std::size_t{17}, std::size_t{80}, std::size_t{135}}) {
      for (std::size_t bufferSize :
           {RecordReader::kMinBufferSize, RecordReader::kDefaultBufferSize}) {
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " length " << length << " buffer " << bufferSize);
        ASSERT_EQ(firstDifferenceEitherBuild(files, "tabbed.txt", bytes, length, bufferSize), "");
      }
    }
  }
}

// Runs of lines that cannot count, as a tosser's chatter is, read whole
// windows at a time where the processor allows, and one at a time: each
// line's plain first bytes hold the marks of a time, tabs follow, marks come
// after them now and then, some lines run past a record, and the line ends
// are of every kind, with a NUL or a control byte here and there.
TEST(RecordReaderDifferential, RunsOfUnmarkedLinesReadTheSameWholeOrOneAtATime) {
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> pick(0, 999);
  test::MemoryFileSystem files;
  static const std::string kEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n", "\n\n"};
  for (int round = 0; round < 48; ++round) {
    // Mostly one kind of line end, as a file has; now and then another.
    const std::string& usual = kEnds[static_cast<std::size_t>(round % 3)];
    const int marked = std::array{20, 80, 300}[static_cast<std::size_t>(round % 3)];
    const int strays = round % 4 == 0 ? 30 : 2;
    std::string bytes;
    while (bytes.size() < 60000) {
      const int first = pick(random);
      bytes += first < marked / 2 ? ':' : first < marked ? '!' : ' ';
      bytes += " 16 Oct 00:00:04 SQSH";
      const int length = pick(random) % 190;
      for (int i = 0; i < length; ++i) {
        const int kind = pick(random);
        if (kind < 60) {
          bytes += '\t';
        } else if (kind < 60 + strays) {
          bytes += kind % 2 ? ':' : '!';
        } else if (kind < 61 + strays) {
          bytes += std::string("\0\x1a\x07\x1b", 4)[static_cast<std::size_t>(kind % 4)];
        } else {
          bytes += static_cast<char>('a' + kind % 26);
        }
      }
      bytes += pick(random) < 980 ? usual : kEnds[static_cast<std::size_t>(pick(random) % 6)];
    }
    files.write("chatter.txt", bytes);
    for (std::size_t length :
         {std::size_t{17}, std::size_t{64}, std::size_t{80}, std::size_t{135}}) {
      for (std::size_t bufferSize : {std::size_t{4096}, RecordReader::kDefaultBufferSize}) {
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " length " << length << " buffer " << bufferSize);
        ASSERT_EQ(firstDifferenceEitherBuild(files, "chatter.txt", bytes, length, bufferSize), "");
      }
    }
  }
}

// Where the records after the first of `line` (plain bytes and tabs) start,
// read by the rules into records of `length`: the bytes at which a record
// fills up before the line's end.
std::vector<std::size_t> laterRecordStarts(const std::string& line, std::size_t length) {
  std::vector<std::size_t> starts;
  std::size_t stored = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (stored == length) {
      starts.push_back(i);
      stored = 0;
    }
    stored = line[i] == '\t' ? std::min((stored / 8 + 1) * 8, length) : stored + 1;
  }
  return starts;
}

// Chatter as a busy system logs it, lines of 60 to 260 bytes after a time
// whose colons lie in the plain bytes a line starts with: tabs before
// network addresses (`\t2:5020/123`, the colon a byte or two past the tab),
// colons ending words in the free text, bare tabs, traffic and bad-packet
// lines, a NUL now and then. In a third of the lines a mark is put where a
// later record starts, or a byte before or after it, so that a record that
// starts marked comes often and the marks beside one are no record's first.
TEST(RecordReaderDifferential, ChatterWithAddressesAfterTabsGivesEveryMarkedRecord) {
  std::mt19937 random(20270104);
  std::uniform_int_distribution<int> pick(0, 99);
  static const char* const kWords[] = {"session", "with", "node", "packet", "poll", "crash"};
  static const char* const kColons[] = {"Subj:", "re:", "CPS:", "From:", "Err:"};
  test::MemoryFileSystem files;
  for (int round = 0; round < 12; ++round) {
    const std::size_t length =
        std::array<std::size_t, 3>{64, 80, 135}[static_cast<std::size_t>(round % 3)];
    const bool addressesOnly = round % 4 == 3;  // every line tabbed
    std::string bytes;
    while (bytes.size() < 50000) {
      const int kind = pick(random);
      if (kind < 8) {
        bytes += ": 04 Jan 12:34:56 SQSH    NET.CHAT       (Toss=0012  Sent=0000  Dupe=0000)\r\n";
        continue;
      }
      if (kind < 9) {
        bytes += "! 04 Jan 12:34:57 SQSH Bad packet 0A1B2C3D.PKT\r\n";
        continue;
      }
      std::string line = std::string(1, "+-* #"[pick(random) % 5]) + " 04 Jan 12:34:58 SQSH";
      const std::size_t want = line.size() + 40 + static_cast<std::size_t>(pick(random)) * 2;
      const bool address = addressesOnly || pick(random) < 50;
      while (line.size() < want) {
        const int word = pick(random);
        if (address && word < 12) {
          line += "\t" + std::to_string(1 + word % 4) + ":" +
                  std::to_string(200 + pick(random) * 47) + "/" + std::to_string(pick(random) * 9);
        } else if (word < 20) {
          line += std::string(" ") + kColons[word % 5];
        } else if (word < 22) {
          line += '\t';
        } else {
          line += std::string(" ") + kWords[word % 6];
        }
      }
      if (pick(random) < 33) {
        const std::vector<std::size_t> starts = laterRecordStarts(line, length);
        if (!starts.empty()) {
          const std::size_t at = starts[static_cast<std::size_t>(pick(random)) % starts.size()] +
                                 static_cast<std::size_t>(pick(random) % 3) - 1;
          if (at < line.size()) line[at] = pick(random) < 80 ? ':' : '!';
        }
      }
      if (pick(random) == 0) {
        line.insert(static_cast<std::size_t>(pick(random)) * line.size() / 100, 1, '\0');
      }
      bytes += line + "\r\n";
    }
    files.write("chatter.txt", bytes);
    for (std::size_t bufferSize : {std::size_t{4096}, RecordReader::kDefaultBufferSize}) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << " length " << length << " buffer " << bufferSize);
      ASSERT_EQ(firstDifferenceEitherBuild(files, "chatter.txt", bytes, length, bufferSize), "");
    }
  }
}

// A plain line longer than a record whose next record starts with a mark,
// among short lines with tabs that cannot count, the mark falling at every
// place of the windows searched: that record is read, and marks a byte
// either side of it are not a record's first.
TEST(RecordReaderDifferential, AMarkARecordIntoAPlainLineStartsItsNextRecord) {
  test::MemoryFileSystem files;
  for (std::size_t length : {std::size_t{64}, std::size_t{80}, std::size_t{135}}) {
    for (std::size_t offset : {length - 1, length, length + 1}) {
      std::string bytes;
      for (std::size_t line = 0; bytes.size() < 40000; ++line) {
        std::string text(offset + 1 + line % 67, 'a');
        text[0] = ' ';
        text[offset] = ':';
        bytes += text + (line % 5 == 0 ? "\n" : "\r\n");
        bytes += std::string(1 + line % 13, 'b') + "\tc\r\n";
      }
      files.write("long.txt", bytes);
      EXPECT_EQ(firstDifferenceEitherBuild(files, "long.txt", bytes, length,
                                           RecordReader::kDefaultBufferSize),
                "")
          << "length " << length << ", mark at " << offset;
    }
  }
}

// A file that gives its bytes a few at a time, as a pipe or a slow device
// does, reads as one that gives a buffer's worth.
TEST(RecordReaderDifferential, ShortReadsGiveTheSameRecords) {
  std::mt19937 random(20261223);
  test::MemoryFileSystem files;
  for (int round = 0; round < 10; ++round) {
    for (std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{5000}}) {
      const std::string bytes = randomFile(random, size);
      files.write("random.txt", bytes);
      for (std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{61}}) {
        SCOPED_TRACE(testing::Message() << "round " << round << " size " << bytes.size()
                                        << " at most " << most << " bytes a read");
        files.faults("random.txt").mostPerRead = most;
        RecordReader file(files, 80, nullptr, RecordReader::kMinBufferSize);
        ASSERT_EQ(test::firstDifference(file, "random.txt", bytes), "");
      }
    }
  }
}

}  // namespace
}  // namespace torva
