#include "traffic/history_text.h"

#include <charconv>
#include <vector>

#include "base/run_error.h"

namespace torva {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kUnset = "-";

// A text as one word: the bytes that could be taken for something else as %XX.
void putText(std::string& out, std::string_view text, bool escapeDash = false) {
  if (text.empty()) text = " ";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte > '~' || c == '%' || (escapeDash && c == '-')) {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

void putNumber(std::string& out, std::uint64_t value) { out += std::to_string(value); }

void putHash(std::string& out, std::uint64_t hash) {
  for (int shift = 60; shift >= 0; shift -= 4) out += kHexDigits[(hash >> shift) & 0x0F];
}

void putTime(std::string& out, const std::optional<LogTime>& time) {
  if (time) {
    putText(out, trimmedRight(time->view()), /*escapeDash=*/true);
  } else {
    out += kUnset;
  }
}

[[noreturn]] void damaged(std::string reason) {
  throw std::move(RunError(error::kOtherFailure).because(std::move(reason)));
}

std::string quoted(std::string_view word) {
  std::string text(1, '"');
  text.append(word);
  text += '"';
  return text;
}

// The words of one line of the history, with its number for the reasons.
class Words {
 public:
  Words(std::string_view line, int number) : number_(number) {
    while (!line.empty()) {
      const std::size_t space = line.find(' ');
      words_.push_back(line.substr(0, space));
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
  }

  std::size_t size() const { return words_.size(); }
  std::string_view operator[](std::size_t i) const { return i < words_.size() ? words_[i] : ""; }

  void expect(std::string_view first, std::size_t count) const {
    if ((*this)[0] != first || words_.size() != count) {
      fail(quoted(first) + " with " + std::to_string(count - 1) + " values expected");
    }
  }
  [[noreturn]] void fail(const std::string& what) const {
    damaged("line " + std::to_string(number_) + " is damaged: " + what);
  }

  std::uint64_t number(std::size_t i) const {
    const std::string_view word = (*this)[i];
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || end != word.data() + word.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
      fail(quoted(word) + " is not a number");
    }
    // Sums stop at kCountCeiling, so the writer never writes a number larger
    // than a count holds: one is damage, never a count to cut.
    if (error == std::errc::result_out_of_range) fail(quoted(word) + " is too large a number");
    return value;
  }
  std::uint64_t hash(std::size_t i) const {
    const std::string_view word = (*this)[i];
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (word.size() != 16 || error != std::errc() || end != word.data() + word.size()) {
      fail(quoted(word) + " is not a hash");
    }
    return value;
  }
  std::string text(std::size_t i) const {
    const std::string_view word = (*this)[i];
    std::string out;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (word[k] != '%') {
        out += word[k];
        continue;
      }
      unsigned value = 0;
      if (k + 2 >= word.size()) fail("a cut %XX in a text");
      const auto [end, error] =
          std::from_chars(word.data() + k + 1, word.data() + k + 3, value, 16);
      if (error != std::errc() || end != word.data() + k + 3) fail("a damaged %XX in a text");
      out += static_cast<char>(value);
      k += 2;
    }
    if (out.empty()) fail("an empty text");
    return out;
  }
  std::optional<LogTime> time(std::size_t i) const {
    if ((*this)[i] == kUnset) return std::nullopt;
    return LogTime(text(i));
  }
  Fingerprint fingerprint() const { return {number(1), hash(2)}; }

 private:
  std::vector<std::string_view> words_;
  int number_;
};

}  // namespace

std::string historyText(const HistoryState& state) {
  std::string out;
  out += kHistoryVersionLine;
  out += "\nlog ";
  putText(out, state.logPath);
  out += "\nformat ";
  putText(out, state.format);
  out += "\nfile ";
  putNumber(out, state.identity.device);
  out += ' ';
  putNumber(out, state.identity.index);
  out += "\noffset ";
  putNumber(out, state.offset);
  for (const auto& [name, print] : {std::pair{"\nhead ", state.head}, {"\nlast ", state.last}}) {
    out += name;
    putNumber(out, print.length);
    out += ' ';
    putHash(out, print.hash);
  }
  out += state.dataEnded ? "\nended yes\n" : "\nended no\n";
  for (const auto& [key, day] : state.traffic.days()) {
    out += "day ";
    putText(out, key.day.view());
    out += ' ';
    putText(out, key.month.view());
    out += ' ';
    if (key.year) {
      putNumber(out, static_cast<std::uint64_t>(*key.year));
    } else {
      out += kUnset;
    }
    out += " dupes ";
    putNumber(out, day.dupes);
    out += " bad ";
    putNumber(out, day.badPackets);
    out += " received-at ";
    putTime(out, day.lastReceived);
    out += " sent-at ";
    putTime(out, day.lastSent);
    out += '\n';
    for (const auto& [tag, sums] : day.areas) {
      out += "area ";
      putText(out, trimmedRight(tag.view()));
      out += ' ';
      putNumber(out, sums.received);
      out += ' ';
      putNumber(out, sums.sent);
      out += '\n';
    }
  }
  const std::uint64_t hash = fnv1a64(out);
  out += "end ";
  putHash(out, hash);
  out += '\n';
  return out;
}

HistoryState parseHistory(std::string_view text) {
  const std::size_t firstEnd = text.find('\n');
  const std::string_view first = text.substr(0, firstEnd);
  if (first != kHistoryVersionLine) {
    if (first.starts_with("torva-history ")) {
      damaged("it is of another version (\"" + std::string(first) + "\"; this TORVA reads \"" +
              std::string(kHistoryVersionLine) + "\")");
    }
    damaged("it is not a TORVA history (its first line is not \"" +
            std::string(kHistoryVersionLine) + "\")");
  }
  const std::size_t endLine = text.rfind("\nend ");
  if (endLine == std::string_view::npos || !text.ends_with('\n')) {
    damaged("it ends before its end line");
  }
  const std::string_view body = text.substr(0, endLine + 1);
  int number = 0;
  const auto lineAt = [&](std::size_t at) {
    const std::size_t end = text.find('\n', at);
    return text.substr(at, end - at);
  };
  const Words endWords(lineAt(endLine + 1), 0);
  if (endWords.size() != 2 || endWords[0] != "end" || endLine + 1 + 21 != text.size() ||
      endWords.hash(1) != fnv1a64(body)) {
    damaged("its end line does not match what it holds (a line was changed or lost)");
  }

  HistoryState state;
  TrafficHistory::Day* day = nullptr;
  std::size_t at = firstEnd + 1;
  number = 1;
  const auto nextLine = [&]() -> std::optional<Words> {
    if (at >= body.size()) return std::nullopt;
    const std::string_view line = lineAt(at);
    at += line.size() + 1;
    return Words(line, ++number);
  };
  const auto header = [&](std::string_view name, std::size_t count) {
    std::optional<Words> words = nextLine();
    if (!words) damaged("it ends before its \"" + std::string(name) + "\" line");
    words->expect(name, count);
    return *words;
  };
  state.logPath = header("log", 2).text(1);
  state.format = header("format", 2).text(1);
  const Words file = header("file", 3);
  state.identity = {file.number(1), file.number(2)};
  state.offset = header("offset", 2).number(1);
  state.head = header("head", 3).fingerprint();
  state.last = header("last", 3).fingerprint();
  const Words ended = header("ended", 2);
  if (ended[1] != "yes" && ended[1] != "no") ended.fail("\"yes\" or \"no\" expected");
  state.dataEnded = ended[1] == "yes";
  while (std::optional<Words> words = nextLine()) {
    if ((*words)[0] == "day") {
      words->expect("day", 12);
      if ((*words)[4] != "dupes" || (*words)[6] != "bad" || (*words)[8] != "received-at" ||
          (*words)[10] != "sent-at") {
        words->fail("the words of a day line are out of place");
      }
      TrafficHistory::DayKey key{FixedText<2>(words->text(1)), FixedText<3>(words->text(2)),
                                 std::nullopt};
      if ((*words)[3] != kUnset) {
        const std::uint64_t year = words->number(3);
        if (year > 9999) words->fail("a year past 9999");
        key.year = static_cast<int>(year);
      }
      if (monthNumber(key.month.view()) == 0) words->fail("no month");
      auto [entry, added] = state.traffic.days().try_emplace(key);
      if (!added) words->fail("a day given twice");
      day = &entry->second;
      day->dupes = words->number(5);
      day->badPackets = words->number(7);
      day->lastReceived = words->time(9);
      day->lastSent = words->time(11);
    } else {
      words->expect("area", 4);
      if (day == nullptr) words->fail("an area before any day");
      AreaTag tag(words->text(1));
      if (!day->areas.try_emplace(tag, TrafficHistory::AreaSums{words->number(2), words->number(3)})
               .second) {
        words->fail("an area given twice");
      }
    }
  }
  return state;
}

}  // namespace torva
