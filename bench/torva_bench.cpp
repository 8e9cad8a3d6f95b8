// Throughput of the record reader and of the whole log pass, beside a plain
// sequential read of the same file, in bytes per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "log/report_date.h"
#include "log/activity_tally.h"
#include "log/echo_area_table.h"
#include "log/log_line.h"
#include "log/log_pass.h"
#include "log_generator.h"
#include "record/record_file.h"

namespace {

using namespace torva;

constexpr std::uint64_t kLogBytes = 64ull << 20;
constexpr CalendarDate kToday{2026, 12, 22};

// A directory holding a generated log and its echo.lst for the whole process.
struct Workload {
  Workload() {
    char name[] = "/tmp/torva-bench-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    dir = name;
    log = dir + "/tosser.log";
    std::ofstream logOut(log, std::ios::binary);
    bench::writeTosserLog(logOut, kLogBytes, kToday.year, kToday.month, kToday.day);
    std::ofstream listOut(dir + "/echo.lst", std::ios::binary);
    bench::writeEchoList(listOut);
    size = std::filesystem::file_size(log);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    RecordFile list(kInputRecordLength);
    loadEchoAreaList(list, table);
    std::filesystem::current_path(previous);
  }
  ~Workload() { std::filesystem::remove_all(dir); }

  std::string dir;
  std::string log;
  std::uint64_t size = 0;
  EchoAreaTable table;
};

void countBytes(benchmark::State& state, std::uint64_t perIteration) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(perIteration));
}

const Workload& workload() {
  static const Workload w;
  return w;
}

void BM_SequentialRead(benchmark::State& state) {
  const Workload& w = workload();
  const auto buffer = std::make_unique<char[]>(RecordFile::kDefaultBufferSize);
  for (auto _ : state) {
    const int fd = ::open(w.log.c_str(), O_RDONLY);
    std::uint64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.get(), RecordFile::kDefaultBufferSize)) > 0;) {
      total += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  countBytes(state, w.size);
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state) {
  const Workload& w = workload();
  for (auto _ : state) {
    RecordFile file(kInputRecordLength, static_cast<std::size_t>(state.range(0)));
    file.name().assign(w.log);
    file.openInput();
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
    RecordFile file(kInputRecordLength);
    file.name().assign(w.log);
    file.openInput();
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
    ->Arg(RecordFile::kDefaultBufferSize)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// The pass a run makes, the log in as many parts as the argument allows;
// with 1 it is read in one on the calling thread.
void BM_LogPass(benchmark::State& state) {
  const Workload& w = workload();
  EchoAreaTable table = w.table;
  RecordFile file(kInputRecordLength);
  const ReportDate date = makeReportDate(kToday);
  for (auto _ : state) {
    ActivityTally tally;
    file.name().assign(w.log);
    file.openInput();
    passLog(file, date, table, tally, static_cast<unsigned>(state.range(0)));
    file.close();
    benchmark::DoNotOptimize(tally);
  }
  countBytes(state, w.size);
}
BENCHMARK(BM_LogPass)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
