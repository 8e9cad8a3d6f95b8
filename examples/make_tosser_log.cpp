// Writes a tosser log to standard output: the bundled example's, ending today
// or on the date given; with --bytes, a large one for measuring; with
// --echo-list, the echo.lst that goes with the large one.
//
//   make-tosser-log [YYYY-MM-DD]
//   make-tosser-log --bytes BYTES [YYYY-MM-DD]
//   make-tosser-log --echo-list
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>

#include "log_generator.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--echo-list") {
    torva::example::writeLargeEchoList(std::cout);
    return std::cout.good() ? 0 : 1;
  }
  const bool large = first == "--bytes";
  const int dateAt = large ? 3 : 1;
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  int year = local->tm_year + 1900, month = local->tm_mon + 1, day = local->tm_mday;
  if ((large && argc < 3) || argc > dateAt + 1 ||
      (argc == dateAt + 1 && std::sscanf(argv[dateAt], "%d-%d-%d", &year, &month, &day) != 3)) {
    std::cerr << "usage: make-tosser-log [--bytes BYTES] [YYYY-MM-DD] | --echo-list\n";
    return 2;
  }
  if (large) {
    torva::example::writeLargeLog(std::cout, std::strtoull(argv[2], nullptr, 10), year, month, day);
  } else {
    torva::example::writeExampleLog(std::cout, year, month, day);
  }
  return std::cout.good() ? 0 : 1;
}
