#include <unistd.h>

#include "port/standard_output.h"

namespace torva {

const std::string_view StandardOutput::kLineEnd = "\n";

StandardOutput::StandardOutput() : isTerminal_(::isatty(STDOUT_FILENO) == 1) {}

StandardOutput::~StandardOutput() = default;

}  // namespace torva
