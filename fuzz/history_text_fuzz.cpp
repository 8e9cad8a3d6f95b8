// The history file's reader on arbitrary bytes: a text it cannot take ends
// with a RunError, and nothing else may escape; a text it takes, written
// again, reads back to a history that writes the same text. The input is read
// as it is and sealed again (its end line made to match what comes before
// it), so that a changed byte reaches the reading of the lines rather than
// only the end line's check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/fingerprint.h"
#include "base/run_error.h"
#include "fuzz_support.h"
#include "traffic/history_text.h"

namespace {

using namespace torva;

// `text` up to its last end line, or all of it, with an end line that holds
// the hash of what comes before it.
std::string sealed(std::string_view text) {
  const std::size_t endLine = text.rfind("\nend ");
  std::string out(text.substr(0, endLine == std::string_view::npos ? text.size() : endLine + 1));
  const std::uint64_t hash = fnv1a64(out);
  out += "end ";
  for (int shift = 60; shift >= 0; shift -= 4) out += "0123456789ABCDEF"[(hash >> shift) & 0x0F];
  out += '\n';
  return out;
}

void readsBack(std::string_view text) {
  std::optional<HistoryState> state;
  try {
    state = parseHistory(text);
  } catch (const RunError&) {
    return;
  }
  const std::string written = historyText(*state);
  std::string again;
  try {
    again = historyText(parseHistory(written));
  } catch (const RunError& failure) {
    std::fprintf(stderr, "what the history wrote does not read back: %s\n",
                 failure.explanation().c_str());
    TORVA_FUZZ_CHECK(false);
  }
  TORVA_FUZZ_CHECK(again == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  readsBack(bytes);
  readsBack(sealed(bytes));
  return 0;
}
