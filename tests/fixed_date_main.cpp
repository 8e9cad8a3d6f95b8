// The program over a date given as its one argument, YYYY-MM-DD, for tests
// that run the whole process on a known day.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "console/console.h"
#include "console/console_screen.h"
#include "run/clock.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  torva::CalendarDate date;
  if (argc != 2 || std::sscanf(argv[1], "%d-%d-%d", &date.year, &date.month, &date.day) != 3) {
    std::cerr << "usage: torva_fixed_date YYYY-MM-DD\n";
    return 2;
  }
  torva::FixedClock clock(date);
  torva::TerminalConsole console(std::cout, ::isatty(STDOUT_FILENO) == 1);
  torva::ConsoleScreen screen(console, TORVA_NETWORK_LINE);
  return torva::RunDriver(clock, screen, std::cout).run();
}
