// Writes one of the benchmark's logs to standard output (bench/bench_logs.h),
// its days ending today; with --echo-list, the echo.lst that goes with them.
//
//   make-bench-log KIND BYTES [DAYS]
//   make-bench-log --echo-list
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>

#include "bench_logs.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc == 2 && std::string_view(argv[1]) == "--echo-list") {
    torva::example::writeBenchEchoList(std::cout);
    return std::cout.good() ? 0 : 1;
  }
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  const int days = argc == 4 ? std::atoi(argv[3]) : 800;
  if (argc < 3 || argc > 4 || days < 1 ||
      !torva::example::writeBenchLog(std::cout, argv[1], std::strtoull(argv[2], nullptr, 10),
                                     local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                                     days)) {
    std::cerr
        << "usage: make-bench-log months|tabbed|chatter|crashmail|sbbsecho|hpt|fmail|enigma|mystic "
           "BYTES [DAYS] | --echo-list\n";
    return 2;
  }
  return std::cout.good() ? 0 : 1;
}
