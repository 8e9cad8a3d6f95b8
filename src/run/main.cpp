#include <unistd.h>

#include <iostream>

#include "console/console.h"
#include "console/console_screen.h"
#include "run/clock.h"
#include "run/run_driver.h"

int main() {
  torva::SystemClock clock;
  torva::TerminalConsole console(std::cout, ::isatty(STDOUT_FILENO) == 1);
  torva::ConsoleScreen screen(console, TORVA_NETWORK_LINE);
  return torva::RunDriver(clock, screen, std::cout).run();
}
