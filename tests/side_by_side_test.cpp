/*
 * Checks that readSideBySide hands each part to the reading function once for several numbers of
 * parts and threads, and that the calling thread, worker 0, runs the first function before it
 * reads parts itself. What happens to a part is written into that part, so the threads share no
 * record of it, and counters used by several threads are atomic. An exception from a part is kept
 * in the part, while one from the first function leaves the call after the other threads have
 * ended.
 */
#include "record/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace torva {
namespace {

struct Part {
  int index = 0;
  int reads = 0;
  unsigned worker = 0;
  // Filled in by readSideBySide when reading this part throws, not by the tests; null means that
  // nothing was thrown.
  std::exception_ptr failure;
};

std::vector<Part> numberedParts(int count) {
  std::vector<Part> parts(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) parts[static_cast<std::size_t>(k)].index = k;
  return parts;
}

// The exception behind the pointer can be reached only by throwing it again. The pointer must not
// be null, which is why the caller asserts that first.
std::string messageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(ReadSideBySide, EveryPartIsReadOnceOnAnyNumberOfThreads) {
  struct Case {
    int parts;
    unsigned threads;
  };
  // Covers no parts at all, one thread, fewer parts than threads and many more parts than threads.
  for (const Case c : {Case{0, 4}, Case{1, 1}, Case{5, 1}, Case{3, 4}, Case{34, 4}, Case{9, 2}}) {
    SCOPED_TRACE(testing::Message() << c.parts << " parts, " << c.threads << " threads");
    std::vector<Part> parts = numberedParts(c.parts);
    bool firstRan = false;
    std::atomic<int> readBeforeFirst{0};
    readSideBySide(
        std::span(parts), c.threads, [&] { firstRan = true; },
        [&](Part& part, unsigned worker) {
          ++part.reads;
          part.worker = worker;
          // The worker is tested first so that helper threads do not touch firstRan, a plain bool
          // that the calling thread may be writing at that moment.
          if (worker == 0 && !firstRan) ++readBeforeFirst;
        });
    EXPECT_TRUE(firstRan);
    EXPECT_EQ(readBeforeFirst.load(), 0) << "the calling thread reads parts only after first()";
    for (const Part& part : parts) {
      EXPECT_EQ(part.reads, 1) << "part " << part.index;
      EXPECT_LT(part.worker, c.threads) << "part " << part.index;
      EXPECT_FALSE(part.failure) << "part " << part.index;
    }
  }
}

TEST(ReadSideBySide, OnOneThreadThePartsAreReadFromTheLast) {
  std::vector<Part> parts = numberedParts(4);
  std::vector<int> order;
  readSideBySide(
      std::span(parts), 1, [&] { order.push_back(-1); },
      [&](Part& part, unsigned) { order.push_back(part.index); });
  // The -1 stands for the first function, which runs ahead of all the parts.
  EXPECT_EQ(order, (std::vector<int>{-1, 3, 2, 1, 0}));
}

TEST(ReadSideBySide, APartsFailureIsKeptWithItAndTheOthersAreRead) {
  std::vector<Part> parts = numberedParts(12);
  readSideBySide(
      std::span(parts), 4, [] {},
      [](Part& part, unsigned) {
        ++part.reads;
        // Of the twelve parts, 2 and 7 throw.
        if (part.index % 5 == 2) throw std::runtime_error("part " + std::to_string(part.index));
      });
  for (const Part& part : parts) {
    EXPECT_EQ(part.reads, 1) << "part " << part.index;
    if (part.index % 5 == 2) {
      ASSERT_TRUE(part.failure) << "part " << part.index;
      EXPECT_EQ(messageOf(part.failure), "part " + std::to_string(part.index));
    } else {
      EXPECT_FALSE(part.failure) << "part " << part.index;
    }
  }
}

TEST(ReadSideBySide, AFailureOfTheFirstIsRaisedOnceTheOtherThreadsAreDone) {
  std::vector<Part> parts = numberedParts(8);
  // Is above zero only while some thread is inside the reading function, so a zero after the throw
  // shows that no thread still uses this test's local variables.
  std::atomic<int> reading{0};
  std::atomic<int> read{0};
  EXPECT_THROW(readSideBySide(
                   std::span(parts), 4, [] { throw std::runtime_error("the first part"); },
                   [&](Part&, unsigned) {
                     ++reading;
                     ++read;
                     --reading;
                   }),
               std::runtime_error);
  // The helpers took every part before they were joined; none is still at it.
  EXPECT_EQ(reading.load(), 0);
  EXPECT_EQ(read.load(), 8);
}

}  // namespace
}  // namespace torva
