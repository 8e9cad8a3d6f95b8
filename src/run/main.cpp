#include <cstdio>

#include "port/clock.h"
#include "run/run_driver.h"

// runProgram handles every failure of the run itself; nothing it could still
// throw may end the process otherwise than with the message and status 32.
int main(int argc, char** argv) {
  try {
    return torva::runProgram(torva::SystemClock(), argc, argv);
  } catch (...) {
    std::fputs("\r\nRun time error number: 024", stdout);
    std::fflush(stdout);
    std::fputs("\ntorva: the run failed (run time error 024)\n", stderr);
    return torva::kExitRunError;
  }
}
