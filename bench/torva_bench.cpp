// Throughput of the record reader and of the whole log pass, beside a plain
// sequential read of the same file, in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "formats/log_line.h"
#include "log_generator.h"
#include "passes/log_pass.h"
#include "port/system_file.h"
#include "record/control_bytes.h"
#include "record/read_each_line.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

namespace {

using namespace torva;

// 64 shifted left by 20 places is 67,108,864 bytes, the size asked of the generator.
constexpr std::uint64_t kLogBytes = 64ull << 20;
// A fixed day, so the log's dates and the report date that BM_LogPass makes from it agree whenever
// the benchmark is run.
constexpr CalendarDate kToday{2026, 12, 22};

// A directory holding a generated log and its echo.lst for the whole process.
struct Workload {
  Workload() {
    // Six digits keep the log's path within the 35 characters of a name.
    dir = (std::filesystem::temp_directory_path() /
           ("torva-bench-" + std::to_string(100000 + std::random_device()() % 900000)))
              .string();
    // create_directory returns false when the directory is already there. Stopping then keeps the
    // process from sharing a directory that the destructor would later delete with all its
    // contents.
    if (!std::filesystem::create_directory(dir)) std::abort();
    log = dir + "/tosser.log";
    std::ofstream logOut(log, std::ios::binary);
    example::writeLargeLog(logOut, kLogBytes, kToday.year, kToday.month, kToday.day);
    std::ofstream listOut(dir + "/echo.lst", std::ios::binary);
    example::writeLargeEchoList(listOut);
    size = std::filesystem::file_size(log);
    RecordReader list(FileSystem::system(), kInputRecordLength);
    list.openInput(FilePath(dir + "/echo.lst"));
    Warnings warnings;
    loadEchoAreaList(list, table, warnings);
    list.close();
  }
  // Runs at normal process exit, because the one Workload is a static local of workload().
  ~Workload() { std::filesystem::remove_all(dir); }

  std::string dir;
  std::string log;
  std::uint64_t size = 0;
  EchoAreaTable table;
};

// Has to be called after the timing loop, when iterations() has its final value. Ten iterations
// over 1,000 bytes count as 10,000 bytes, from which the library works out the rate.
void countBytes(benchmark::State& state, std::uint64_t perIteration) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(perIteration));
}

// Stream buffer iterators skip no whitespace, and binary mode leaves CR LF pairs alone, so the
// string holds the file byte for byte. A file that can't be opened gives an empty string.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first call builds the workload and later ones return the same object. The benchmarks call it
// before their timing loop, so generating the log is not measured.
const Workload& workload() {
  static const Workload w;
  return w;
}

void BM_SequentialRead(benchmark::State& state) {
  const Workload& w = workload();
  const auto buffer = std::make_unique<char[]>(RecordReader::kDefaultBufferSize);
  for (auto _ : state) {
    SystemFile file;
    file.openInput(w.log);
    std::uint64_t total = 0;
    // A read of zero bytes ends the loop. The buffer has the reader's default size, so this
    // baseline and the record reader ask for data in like portions.
    for (std::size_t n; (n = file.read({buffer.get(), RecordReader::kDefaultBufferSize})) > 0;) {
      total += n;
    }
    file.close();
    benchmark::DoNotOptimize(total);
  }
  countBytes(state, w.size);
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond);

// The benchmark's argument is the reader's buffer size in bytes, which shows how throughput
// depends on it. Opening and closing the file are part of the measured time.
void BM_ReadRecords(benchmark::State& state) {
  const Workload& w = workload();
  for (auto _ : state) {
    RecordReader file(FileSystem::system(), kInputRecordLength, nullptr,
                      static_cast<std::size_t>(state.range(0)));
    file.openInput(FilePath(w.log));
    std::uint64_t records = 0;
    for (file.readNext(); !file.atEnd(); file.readNext()) ++records;
    file.close();
    benchmark::DoNotOptimize(records);
  }
  countBytes(state, w.size);
}
void BM_ReadEachLine(benchmark::State& state) {
  const Workload& w = workload();
  for (auto _ : state) {
    RecordReader file(FileSystem::system(), kInputRecordLength);
    file.openInput(FilePath(w.log));
    std::uint64_t lines = 0;
    file.readEachLine([&](std::string_view) { ++lines; });
    file.close();
    benchmark::DoNotOptimize(lines);
  }
  countBytes(state, w.size);
}
BENCHMARK(BM_ReadEachLine)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReadRecords)
    ->Arg(4096)
    ->Arg(64 << 10)
    ->Arg(RecordReader::kDefaultBufferSize)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// The pass a run makes, the log in as many parts as the argument allows;
// with 1 it is read in one on the calling thread.
void BM_LogPass(benchmark::State& state) {
  const Workload& w = workload();
  // The shared workload is const, so the pass gets its own copy. It is made once, outside the
  // timing, and serves every iteration, whereas the tally starts afresh in each.
  EchoAreaTable table = w.table;
  RecordReader file(FileSystem::system(), kInputRecordLength);
  const ReportDate date = makeReportDate(kToday);
  for (auto _ : state) {
    ActivityTally tally;
    file.openInput(FilePath(w.log));
    passLog(file, date, table, tally, static_cast<unsigned>(state.range(0)));
    file.close();
    benchmark::DoNotOptimize(tally);
  }
  countBytes(state, w.size);
}
// Measured by the wall clock: the calling thread's CPU time would leave out work done on other
// threads and make the runs with 2 and 4 look too fast.
BENCHMARK(BM_LogPass)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search for control bytes alone, over the log in memory, each way this
// target has; controlBitsOf is the one the reader uses.
template <std::uint64_t (*Search)(const char*)>
void BM_ControlBits(benchmark::State& state) {
  // Each instantiation of the template holds its own copy of the log. The tail that doesn't fill a
  // block of 64 is dropped, so 1,000 bytes become 960 and each search has 64 bytes from its
  // pointer on.
  static const std::string bytes = [] {
    std::string all = readWhole(workload().log);
    all.resize(all.size() / 64 * 64);
    return all;
  }();
  for (auto _ : state) {
    std::uint64_t found = 0;
    // Adding one bit of each result to a sum that is kept afterwards stops the compiler from
    // dropping the searches.
    for (std::size_t at = 0; at < bytes.size(); at += 64) found += Search(bytes.data() + at) & 1;
    benchmark::DoNotOptimize(found);
  }
  countBytes(state, bytes.size());
}
BENCHMARK(BM_ControlBits<controlBitsBytewise>)
    ->Name("BM_ControlBits/bytewise")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControlBits<controlBitsWordwise>)
    ->Name("BM_ControlBits/wordwise")
    ->Unit(benchmark::kMillisecond);
#if defined(__SSE2__)
BENCHMARK(BM_ControlBits<controlBitsSse2>)
    ->Name("BM_ControlBits/sse2")
    ->Unit(benchmark::kMillisecond);
#endif
#if defined(__aarch64__)
BENCHMARK(BM_ControlBits<controlBitsNeon>)
    ->Name("BM_ControlBits/neon")
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
