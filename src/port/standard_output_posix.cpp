#include <unistd.h>

#include "port/standard_output.h"

namespace torva {

const std::string_view StandardOutput::kLineEnd = "\n";
const bool StandardOutput::kTakesCp437 = false;

StandardOutput::StandardOutput() : isTerminal_(::isatty(STDOUT_FILENO) == 1) {}

StandardOutput::~StandardOutput() = default;

}  // namespace torva
