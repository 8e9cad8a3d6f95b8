#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "base/quoted_text.h"
#include "base/run_error.h"
#include "passes/history_pass.h"

namespace torva {

// The history's part of the --check report: where it was read up to, what
// the log is now against it, what it holds, what the next run reads, and,
// when `unwritable` is given, why the run could not write it. Every line is
// quoted for `encoding`, as the rest of the report.
void writeHistoryReport(std::ostream& out, std::string_view lineEnd, TextEncoding encoding,
                        const HistoryPass& history,
                        const std::optional<RunError>& unwritable = std::nullopt);

}  // namespace torva
