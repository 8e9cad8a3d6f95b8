// Writes a benchmark tosser log to standard output, or with --echo-list the
// echo.lst that goes with it.
//
//   torva_make_log BYTES [YYYY-MM-DD]
//   torva_make_log --echo-list
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>

#include "log_generator.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc == 2 && std::string_view(argv[1]) == "--echo-list") {
    torva::bench::writeEchoList(std::cout);
    return 0;
  }
  int year, month, day;
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  year = local->tm_year + 1900;
  month = local->tm_mon + 1;
  day = local->tm_mday;
  if (argc < 2 || argc > 3 ||
      (argc == 3 && std::sscanf(argv[2], "%d-%d-%d", &year, &month, &day) != 3)) {
    std::cerr << "usage: torva_make_log BYTES [YYYY-MM-DD] | --echo-list\n";
    return 2;
  }
  torva::bench::writeTosserLog(std::cout, std::strtoull(argv[1], nullptr, 10), year, month, day);
  return std::cout.good() ? 0 : 1;
}
