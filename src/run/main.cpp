#include "port/clock.h"
#include "run/run_driver.h"

int main() { return torva::runOnStandardOutput(torva::SystemClock(), TORVA_NETWORK_LINE); }
