// The program over a date given as its one argument, YYYY-MM-DD, for tests
// that run the whole process on a known day.
#include <cstdio>
#include <iostream>

#include "port/clock.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  torva::CalendarDate date;
  if (argc != 2 || std::sscanf(argv[1], "%d-%d-%d", &date.year, &date.month, &date.day) != 3) {
    std::cerr << "usage: torva_fixed_date YYYY-MM-DD\n";
    return 2;
  }
  return torva::runOnStandardOutput(torva::FixedClock(date), TORVA_NETWORK_LINE);
}
