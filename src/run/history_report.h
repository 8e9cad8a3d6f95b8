#pragma once

#include <ostream>
#include <string_view>

#include "run/history_pass.h"

namespace torva {

// The history's part of the --check report: where it was read up to, what
// the log is now against it, what it holds, and what the next run reads.
void writeHistoryReport(std::ostream& out, std::string_view lineEnd, const HistoryPass& history);

}  // namespace torva
