#include "port/clock.h"
#include "run/build_settings.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  return torva::runProgram(torva::SystemClock(), torva::kDefaultNetworkLine, argc, argv);
}
