// The program over a date given as its first argument, YYYY-MM-DD, for tests
// that run the whole process on a known day; the arguments after it are the
// program's own. A test may cap its memory (see limitMemoryAsAsked).
#include <cstdio>
#include <iostream>

#include "port/clock.h"
#include "run/run_driver.h"
#include "test_support.h"

int main(int argc, char** argv) {
  torva::test::limitMemoryAsAsked();
  torva::CalendarDate date;
  if (argc < 2 || std::sscanf(argv[1], "%d-%d-%d", &date.year, &date.month, &date.day) != 3) {
    std::cerr << "usage: torva_fixed_date YYYY-MM-DD [ARGUMENT]\n";
    return 2;
  }
  // The date takes the place of the program's name.
  return torva::runProgram(torva::FixedClock(date), argc - 1, argv + 1);
}
