/*
 * Turns a bulletin's finished bytes into its ASCII and UTF-8 forms and keeps the table of all
 * forms with their words. The ASCII form goes through bulletinLines(), which splits the lines and
 * undoes the NUL escapes, then drops escape sequences and maps the rest byte by byte. The UTF-8
 * form walks the raw bytes instead, so NULs, line ends and escape sequences pass through
 * unchanged. No state is kept between calls.
 */
#include "bulletin/bulletin_twins.h"

#include <algorithm>
#include <array>

#include "base/cp437_text.h"
#include "base/fixed_text.h"

namespace torva {
namespace {

constexpr std::array<TwinEntry, 4> kTwins{{
    {TwinKind::kAscii, "asc", "plain-ASCII twin"},
    {TwinKind::kUtf8, "utf8", "UTF-8 twin"},
    {TwinKind::kHtml, "html", "HTML twin"},
    {TwinKind::kJson, "json", "figures in JSON"},
}};

constexpr char kEsc = '\x1b';

// The ASCII of the CP437 glyphs 0x80 to 0xFF, sixteen to a row.
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"   // 0x80: accented letters
    "EaAooouuyOUcLYPf"   // 0x90: more letters, currency signs
    "aiounNao?--?\?!<>"  // 0xA0: letters, signs, fractions, guillemets
    "###|++++++|+++++"   // 0xB0: shades, single and double box drawing
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#####"   // 0xD0: box drawing, blocks
    "aBGpSsutFOOd8fen"   // 0xE0: Greek letters and signs
    "=+><()/~o..vn2# ";  // 0xF0: mathematical signs, the square, no-break space
static_assert(kAsciiHigh.size() == 128);

}  // namespace

std::span<const TwinEntry> twinKinds() { return kTwins; }

const TwinEntry& twinEntry(TwinKind kind) {
  for (const TwinEntry& entry : kTwins) {
    if (entry.kind == kind) return entry;
  }
  // Each enumerator has its entry, so only a value outside the enumeration gets here.
  return kTwins.front();
}

std::string twinWords() {
  std::string words;
  for (std::size_t i = 0; i < kTwins.size(); ++i) {
    if (i > 0) words += i + 1 == kTwins.size() ? " and " : ", ";
    words += kTwins[i].word;
  }
  return words;
}

char asciiOfCp437(unsigned char byte) {
  if (byte >= 0x80) return kAsciiHigh[byte - 0x80u];
  if (byte < 0x20 || byte == 0x7F) return '?';
  return static_cast<char>(byte);
}

bool isViewerCodeLine(std::string_view line) {
  bool any = false;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(line.find(' ', at), line.size());
    // A word is exactly two bytes: "@9" passes, "@10" and a lone "@" do not. An empty or all-space
    // line never sets `any` and is no code line.
    if (end - at != 2 || line[at] != '@') return false;
    any = true;
    at = end;
  }
  return any;
}

std::vector<std::string> bulletinLines(std::string_view ans) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < ans.size(); ++i) {
    open = true;
    const char c = ans[i];
    // The byte after a NUL is taken unexamined, so the bytes 00 0D 00 0A put a CR and an LF into
    // the line without ending it. A NUL that is the last byte stays as itself.
    if (c == '\0' && i + 1 < ans.size()) {
      line += ans[++i];
    } else if (c == '\r' && i + 1 < ans.size() && ans[i + 1] == '\n') {
      ++i;
      lines.push_back(std::move(line));
      line.clear();
      open = false;
    } else {
      line += c;
    }
  }
  // "a\r\nb" gives two lines, "a\r\n" only one, and empty input none.
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::size_t escapeSequenceEnd(std::string_view line, std::size_t at) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
  std::size_t i = at + 1;
  if (i >= line.size()) return i;
  if (line[i] != '[') return byteAt(i) >= 0x40 && byteAt(i) <= 0x7E ? i + 1 : i;
  ++i;
  while (i < line.size() && byteAt(i) >= 0x30 && byteAt(i) <= 0x3F) ++i;
  while (i < line.size() && byteAt(i) >= 0x20 && byteAt(i) <= 0x2F) ++i;
  // For "\x1b[0;31m" at 0 the parameters end at 6 and the 'm' makes the result 7. Without a valid
  // final byte the sequence ends before the byte that does not fit, which then counts as text. The
  // result is always past `at`, so a caller's loop moves on.
  if (i < line.size() && byteAt(i) >= 0x40 && byteAt(i) <= 0x7E) ++i;
  return i;
}

std::string asciiTwin(std::string_view ans) {
  std::string twin;
  for (const std::string& line : bulletinLines(ans)) {
    std::string text;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == kEsc) {
        i = escapeSequenceEnd(line, i);
        continue;
      }
      text += asciiOfCp437(static_cast<unsigned char>(line[i++]));
    }
    // Trimming comes after the sequences are gone, so spaces before a closing colour code are
    // dropped too.
    twin += trimmedRight(text);
    twin += "\r\n";
  }
  return twin;
}

std::string utf8Twin(std::string_view ans) {
  std::string twin;
  // Only a starting size: a box-drawing glyph takes three bytes in UTF-8, so the string may still
  // grow.
  twin.reserve(ans.size() * 2);
  for (const char c : ans) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      twin += c;
    } else {
      appendUtf8(twin, cp437Glyph(byte));
    }
  }
  return twin;
}

}  // namespace torva
