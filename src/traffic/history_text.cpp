#include "traffic/history_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "base/run_error.h"

namespace torva {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kUnset = "-";
// "end", a space, 16 hexadecimal digits and the LF.
constexpr std::size_t kEndLineLength = 21;

// One day or area line as it is made, before it is added to the text at
// once: no such line comes near kCapacity bytes (its texts are a few
// bytes, escaped at most threefold, and its numbers 20 digits at most).
class LineBuffer {
 public:
  static constexpr std::size_t kCapacity = 256;

  LineBuffer& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  LineBuffer& operator+=(char c) {
    bytes_[size_++] = c;
    return *this;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void append(const char* text, std::size_t count) {
    std::memcpy(bytes_ + size_, text, count);
    size_ += count;
  }
  std::string_view view() const { return {bytes_, size_}; }
  void clear() { size_ = 0; }

 private:
  char bytes_[kCapacity];
  std::size_t size_ = 0;
};

// A text as one word: the bytes that could be taken for something else as %XX.
template <typename Out>
void putText(Out& out, std::string_view text, bool escapeDash = false) {
  if (text.empty()) text = " ";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte <= '~' && c != '%' && !(escapeDash && c == '-')) {
      out += c;
    } else {
      const char escaped[3] = {'%', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
      out.append(escaped, 3);
    }
  }
}

template <typename Out>
void putNumber(Out& out, std::uint64_t value) {
  char digits[20];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

template <typename Out>
void putHash(Out& out, std::uint64_t hash) {
  char digits[16];
  for (int k = 0; k < 16; ++k) digits[k] = kHexDigits[(hash >> (60 - 4 * k)) & 0x0F];
  out.append(digits, sizeof digits);
}

template <typename Out>
void putTime(Out& out, const std::optional<LogTime>& time) {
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

// Adds an area line of `day` whose tag needs no %XX and whose numbers are
// plain: "area NET.DEV 12 3". False for any other line, and for an area
// the day already has, with nothing added.
bool takePlainAreaLine(std::string_view line, TrafficHistory::Day& day) {
  constexpr std::string_view kArea = "area ";
  if (!line.starts_with(kArea)) return false;
  line.remove_prefix(kArea.size());
  const std::size_t tagEnd = line.find(' ');
  if (tagEnd == 0 || tagEnd == std::string_view::npos) return false;
  const std::string_view tag = line.substr(0, tagEnd);
  for (const char c : tag) {
    if (static_cast<unsigned char>(c) > '~' || c == '%') return false;
  }
  // Two numbers of digits alone, each ended by the one space between them
  // and by the line's end; 19 digits at most, which no number passes.
  std::uint64_t numbers[2] = {0, 0};
  const char* next = line.data() + tagEnd + 1;
  const char* const end = line.data() + line.size();
  for (int k = 0; k < 2; ++k) {
    const char* const first = next;
    while (next != end && *next >= '0' && *next <= '9' && next - first < 19) {
      numbers[k] = numbers[k] * 10 + static_cast<std::uint64_t>(*next - '0');
      ++next;
    }
    if (next == first || (k == 0 ? next == end || *next != ' ' : next != end)) return false;
    ++next;
  }
  return day.areas.tryEmplace(AreaTag(tag), {numbers[0], numbers[1]});
}

}  // namespace

namespace {

// The history's text before its end line, each day's areas in the order
// of their tags; gives the hash of that text, taken a line at a time while
// the line is at hand, so that its chain of multiplications runs beside the
// making of the lines after it rather than in a pass of its own.
std::uint64_t putHistory(std::string& out, const HistoryState& state) {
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
  std::uint64_t hash = fnv1a64(out);
  LineBuffer line;
  for (const auto& [key, day] : state.traffic.days()) {
    line.clear();
    line += "day ";
    putText(line, key.day.view());
    line += ' ';
    putText(line, key.month.view());
    line += ' ';
    if (key.year) {
      putNumber(line, static_cast<std::uint64_t>(*key.year));
    } else {
      line += kUnset;
    }
    line += " dupes ";
    putNumber(line, day.dupes);
    line += " bad ";
    putNumber(line, day.badPackets);
    line += " received-at ";
    putTime(line, day.lastReceived);
    line += " sent-at ";
    putTime(line, day.lastSent);
    line += '\n';
    hash = fnv1a64(line.view(), hash);
    out += line.view();
    const auto putArea = [&](const AreaTag& tag, const TrafficHistory::AreaSums& sums) {
      line.clear();
      line += "area ";
      putText(line, trimmedRight(tag.view()));
      line += ' ';
      putNumber(line, sums.received);
      line += ' ';
      putNumber(line, sums.sent);
      line += '\n';
      hash = fnv1a64(line.view(), hash);
      out += line.view();
    };
    if (!day.areas.inTagOrder()) {
      day.areas.inOrder(areas);
      for (const auto& [tag, sums] : areas) putArea(tag, sums);
    } else {
      for (const auto& [tag, sums] : day.areas) putArea(tag, sums);
    }
  }
  return hash;
}

// The decimal digits of `value`, without a division: its count of bits
// times log10(2) (about 1233 / 4096) is the digits less one, or the
// digits, which the power of ten tells apart (0 counted as 1).
std::size_t digitsOf(std::uint64_t value) {
  static constexpr auto kPowers = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    return powers;
  }();
  const auto guess = static_cast<std::size_t>(std::bit_width(value | 1) * 1233 >> 12);
  return guess + 1 - ((value | 1) < kPowers[guess] ? 1 : 0);
}

// The length of the text where no text needs a %XX and times are of eight
// bytes, as most are: the text is made in one piece of it, and grows past
// it only for the few that do not.
std::size_t textLength(const HistoryState& state) {
  constexpr std::size_t kDayLine =
      std::string_view("day dd Mon - dupes  bad  received-at  sent-at \n").size() + 2 * 8;
  constexpr std::size_t kAreaLine = std::string_view("area   \n").size();
  std::size_t length = 256 + 3 * (state.logPath.size() + state.format.size()) + kEndLineLength;
  for (const auto& [key, day] : state.traffic.days()) {
    length += kDayLine + (key.year ? 4 : 0) + digitsOf(day.dupes) + digitsOf(day.badPackets);
    for (const auto& [tag, sums] : day.areas) {
      length += kAreaLine + std::max<std::size_t>(trimmedRight(tag.view()).size(), 1) +
                digitsOf(sums.received) + digitsOf(sums.sent);
    }
  }
  return length;
}

}  // namespace

std::string historyText(const HistoryState& state) {
  std::string text;
  historyText(state, text);
  return text;
}

void historyText(const HistoryState& state, std::string& out) {
  out.clear();
  const std::size_t length = textLength(state);
  if (out.capacity() < length) out.reserve(length);
  const std::uint64_t hash = putHistory(out, state);
  out += "end ";
  putHash(out, hash);
  out += '\n';
}

namespace {

HistoryState readBody(std::string_view text, std::string_view body, std::size_t firstEnd,
                      std::uint64_t& hash, std::size_t& hashedTo);

}  // namespace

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
  const auto lineAt = [&](std::size_t at) {
    const std::size_t end = text.find('\n', at);
    return text.substr(at, end - at);
  };
  const auto changed = [] {
    damaged("its end line does not match what it holds (a line was changed or lost)");
  };
  const Words endWords(lineAt(endLine + 1), 0);
  if (endWords.size() != 2 || endWords[0] != "end" || endLine + 1 + kEndLineLength != text.size()) {
    changed();
  }
  const std::uint64_t expected = endWords.hash(1);
  // The body is hashed a line at a time as it is read, the chain of
  // multiplications beside the reading. A changed byte is told as such
  // before anything it made look wrong: where a line is found wrong, the
  // whole body is hashed first.
  std::uint64_t hash = kFnvOffsetBasis;
  std::size_t hashedTo = 0;
  HistoryState state;
  try {
    state = readBody(text, body, firstEnd, hash, hashedTo);
  } catch (RunError&) {
    if (fnv1a64(body) != expected) changed();
    throw;
  }
  if (hashedTo != body.size() || hash != expected) changed();
  return state;
}

namespace {

// The lines of `body` after the first, which ends at `firstEnd`; `hash`
// goes on over each line read, up to `hashedTo`.
HistoryState readBody(std::string_view text, std::string_view body, std::size_t firstEnd,
                      std::uint64_t& hash, std::size_t& hashedTo) {
  int number = 0;
  const auto lineAt = [&](std::size_t at) {
    const std::size_t end = text.find('\n', at);
    return text.substr(at, end - at);
  };
  const auto hashTo = [&](std::size_t at) {
    hash = fnv1a64(body.substr(hashedTo, at - hashedTo), hash);
    hashedTo = at;
  };
  HistoryState state;
  TrafficHistory::Day* day = nullptr;
  std::size_t at = firstEnd + 1;
  number = 1;
  const auto nextLine = [&]() -> std::optional<Words> {
    if (at >= body.size()) return std::nullopt;
    const std::string_view line = lineAt(at);
    at += line.size() + 1;
    hashTo(at);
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
  while (at < body.size()) {
    const std::string_view line = lineAt(at);
    at += line.size() + 1;
    hashTo(at);
    ++number;
    // An area line of the common shape is read at once; any other line, and
    // one that is not right, through its words, which tell what is wrong.
    if (day != nullptr && takePlainAreaLine(line, *day)) continue;
    const std::optional<Words> words(std::in_place, line, number);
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
      // The days come in their order: each is placed after the last at once.
      auto& days = state.traffic.days();
      const std::size_t daysBefore = days.size();
      const auto entry = days.try_emplace(days.end(), key);
      if (days.size() == daysBefore) words->fail("a day given twice");
      // Made for as many areas as the day before, as a new day's is.
      entry->second.areas.reserve(day != nullptr ? day->areas.size() : 0);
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

}  // namespace

}  // namespace torva
