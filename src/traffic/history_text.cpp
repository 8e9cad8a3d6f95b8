#include "traffic/history_text.h"

#include <algorithm>
#include <array>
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
  const auto plain = [escapeDash](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte <= '~' && c != '%' && !(escapeDash && c == '-');
  };
  while (!text.empty()) {
    // The plain bytes up to the next one to escape, at once.
    const std::size_t run =
        static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), plain) - text.begin());
    out.append(text.substr(0, run));
    if (run == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[run]);
    const char escaped[3] = {'%', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
    out.append(escaped, 3);
    text.remove_prefix(run + 1);
  }
}

void putNumber(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void putHash(std::string& out, std::uint64_t hash) {
  char digits[16];
  for (int k = 0; k < 16; ++k) digits[k] = kHexDigits[(hash >> (60 - 4 * k)) & 0x0F];
  out.append(digits, sizeof digits);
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
// No line has more than kMostWords: the words past them are counted, not kept.
class Words {
 public:
  static constexpr std::size_t kMostWords = 12;

  Words(std::string_view line, int number) : number_(number) {
    while (!line.empty()) {
      const std::size_t space = line.find(' ');
      if (size_ < kMostWords) words_[size_] = line.substr(0, space);
      ++size_;
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
  }

  std::size_t size() const { return size_; }
  std::string_view operator[](std::size_t i) const {
    return i < std::min(size_, kMostWords) ? words_[i] : "";
  }

  void expect(std::string_view first, std::size_t count) const {
    if ((*this)[0] != first || size_ != count) {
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
    std::string out;
    decode(i, [&](char c) { out += c; });
    return out;
  }
  // The text's first N bytes, as FixedText keeps them; the whole text is
  // read all the same, so that damage past them is found.
  template <std::size_t N>
  FixedText<N> fixed(std::size_t i) const {
    char bytes[N];
    std::size_t length = 0;
    decode(i, [&](char c) {
      if (length < N) bytes[length] = c;
      ++length;
    });
    return FixedText<N>(std::string_view(bytes, std::min(length, N)));
  }
  std::optional<LogTime> time(std::size_t i) const {
    if ((*this)[i] == kUnset) return std::nullopt;
    return fixed<LogTime::kWidth>(i);
  }
  Fingerprint fingerprint() const { return {number(1), hash(2)}; }

 private:
  // Each byte of the text of word `i` to `put`, the %XX read as one.
  template <typename Put>
  void decode(std::size_t i, Put put) const {
    const std::string_view word = (*this)[i];
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (word[k] != '%') {
        put(word[k]);
        continue;
      }
      unsigned value = 0;
      if (k + 2 >= word.size()) fail("a cut %XX in a text");
      const auto [end, error] =
          std::from_chars(word.data() + k + 1, word.data() + k + 3, value, 16);
      if (error != std::errc() || end != word.data() + k + 3) fail("a damaged %XX in a text");
      put(static_cast<char>(value));
      k += 2;
    }
    if (word.empty()) fail("an empty text");
  }

  std::array<std::string_view, kMostWords> words_;
  std::size_t size_ = 0;
  int number_;
};

}  // namespace

std::string historyText(const HistoryState& state) {
  std::string out;
  // About what a day line and an area line take, so that the text is
  // seldom moved as it grows.
  out.reserve(512 + state.traffic.days().size() * 96 + state.traffic.areaEntries() * 40);
  std::vector<AreaSumsTable::Entry> areas;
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
    day.areas.inOrder(areas);
    for (const auto& [tag, sums] : areas) {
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
      TrafficHistory::DayKey key{words->fixed<2>(1), words->fixed<3>(2), std::nullopt};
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
      const AreaTag tag = words->fixed<AreaTag::kWidth>(1);
      if (!day->areas.tryEmplace(tag, {words->number(2), words->number(3)})) {
        words->fail("an area given twice");
      }
    }
  }
  return state;
}

}  // namespace torva
