#include "base/quoted_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <optional>
#include <random>
#include <string>

#include "base/cp437_text.h"
#include "port/text_encoding.h"
#include "test_support.h"

namespace torva {
namespace {

using enum TextEncoding;

// The bytes a quoted text was made from, for a terminal of `encoding`: the
// quoting can be undone, so two different texts never look the same.
std::optional<std::string> unquoted(std::string_view shown, TextEncoding encoding) {
  std::string bytes;
  for (std::size_t i = 0; i < shown.size();) {
    if (shown.substr(i, 2) == "\\x") {
      if (i + 4 > shown.size()) return std::nullopt;
      bytes += static_cast<char>(std::stoi(std::string(shown.substr(i + 2, 2)), nullptr, 16));
      i += 4;
      continue;
    }
    const auto byte = static_cast<unsigned char>(shown[i]);
    if (byte < 0x80) {
      bytes += shown[i++];
      continue;
    }
    if (encoding != kUtf8) return std::nullopt;
    // A CP437 glyph in UTF-8: its byte is the one whose glyph it is.
    bool found = false;
    for (int high = 0x80; high <= 0xFF && !found; ++high) {
      std::string glyph;
      appendUtf8(glyph, cp437Glyph(static_cast<unsigned char>(high)));
      if (shown.substr(i, glyph.size()) == glyph) {
        bytes += static_cast<char>(high);
        i += glyph.size();
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return bytes;
}

// Whether a terminal of `encoding` could take `shown` for a control: a C0
// byte, DEL, or a byte from 0x80 to 0x9F (raw, or in UTF-8 as U+0080 to
// U+009F, which is C2 80 to C2 9F).
bool holdsControl(std::string_view shown) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0) {
      return true;
    }
  }
  return false;
}

TEST(Quoted, HostileBytesComeOutVisible) {
  const struct {
    const char* name;
    std::string bytes;
    std::string unknown;  // for a terminal of an unknown encoding
    std::string utf8;     // for a UTF-8 terminal
  } cases[] = {
      {"plain text", "NET.DEV", "NET.DEV", "NET.DEV"},
      {"OSC 2 sets the title", "\x1b]2;pwned\x07", "\\x1b]2;pwned\\x07", "\\x1b]2;pwned\\x07"},
      {"OSC 52 writes the clipboard", "\x1b]52;c;SGVsbG8=\x07", "\\x1b]52;c;SGVsbG8=\\x07",
       "\\x1b]52;c;SGVsbG8=\\x07"},
      {"C1 CSI",
       "\x9b"
       "31m",
       "\\x9b31m",
       "\xc2\xa2"
       "31m"},  // CP437 0x9B is the cent sign
      {"C1 NEL", "a\x85z", "a\\x85z", "a\xc3\xa0z"},
      {"NUL", std::string("a\0z", 3), "a\\x00z", "a\\x00z"},
      {"DEL", "a\x7fz", "a\\x7fz", "a\\x7fz"},
      {"CR and LF", "a\r\nz", "a\\x0d\\x0az", "a\\x0d\\x0az"},
      {"UTF-8 bytes are CP437 bytes too", "B\xc3\xbcro", "B\\xc3\\xbcro",
       "B\xe2\x94\x9c\xe2\x95\x9dro"},
      {"CP437 u umlaut", "B\x81ro", "B\\x81ro", "B\xc3\xbcro"},
      {"CP437 box and block", "\xc9\xcd\xdb", "\\xc9\\xcd\\xdb",
       "\xe2\x95\x94\xe2\x95\x90\xe2\x96\x88"},
      {"a Windows path keeps its backslashes", "C:\\BBS\\LOGS\\TOSSER.LOG",
       "C:\\BBS\\LOGS\\TOSSER.LOG", "C:\\BBS\\LOGS\\TOSSER.LOG"},
      {"a backslash before x is escaped", "C:\\xfer\\x1b", "C:\\x5cxfer\\x5cx1b",
       "C:\\x5cxfer\\x5cx1b"},
      {"a backslash at the end", "dir\\", "dir\\", "dir\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoted(c.bytes, kUnknown), c.unknown);
    EXPECT_EQ(quoted(c.bytes, kUtf8), c.utf8);
  }
}

TEST(Quoted, NoByteValueReachesATerminalAsAControlAndEveryTextCanBeToldBack) {
  std::mt19937 random(20);
  std::vector<std::string> texts;
  for (int value = 0; value < 256; ++value)
    texts.push_back(std::string(1, static_cast<char>(value)));
  // Texts of backslashes, x, hex digits and anything else, where an escape
  // and the bytes that look like one meet.
  const std::string pieces = "\\x1b\\\x1b\x81 ";
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    const std::size_t length = random() % 12;
    for (std::size_t i = 0; i < length; ++i) {
      text += random() % 2 ? pieces[random() % pieces.size()] : static_cast<char>(random() % 256);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (const TextEncoding encoding : {kUnknown, kUtf8}) {
      const std::string shown = quoted(text, encoding);
      EXPECT_FALSE(holdsControl(shown)) << shown;
      if (encoding == kUnknown) {
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char c) {
          return c >= 0x20 && c < 0x7F;
        })) << shown;
      }
      EXPECT_EQ(unquoted(shown, encoding), text) << shown;
    }
  }
}

TEST(Cp437FromUtf8, TakesUtf8BackToTheCodePageWhereItCan) {
  const struct {
    const char* name;
    std::string text;
    Utf8Reading reading;
    std::string cp437;  // when transcoded
  } cases[] = {
      {"ASCII", "The Lighthouse BBS", Utf8Reading::kNotUtf8, ""},
      {"u umlaut", "B\xc3\xbcro Nord", Utf8Reading::kTranscoded, "B\x81ro Nord"},
      {"box lines and a block", "\xe2\x95\x94\xe2\x95\x90 \xe2\x96\x88", Utf8Reading::kTranscoded,
       "\xc9\xcd \xdb"},
      {"no-break space", "a\xc2\xa0z", Utf8Reading::kTranscoded,
       "a\xff"
       "z"},
      {"control bytes stay as they are", "\x01\xc3\xa9", Utf8Reading::kTranscoded, "\x01\x82"},
      {"euro sign has no glyph", "Net \xe2\x82\xac", Utf8Reading::kNoGlyph, ""},
      {"a smiley has no glyph above ASCII", "\xe2\x98\xba", Utf8Reading::kNoGlyph, ""},
      {"CP437 bytes are not UTF-8", "B\x81ro \xdb", Utf8Reading::kNotUtf8, ""},
      {"cut sequence", "B\xc3", Utf8Reading::kNotUtf8, ""},
      {"overlong slash", "\xc0\xaf", Utf8Reading::kNotUtf8, ""},
      {"surrogate", "\xed\xa0\x80", Utf8Reading::kNotUtf8, ""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", Utf8Reading::kNotUtf8, ""},
      {"four bytes, no glyph", "\xf0\x9f\x93\xa1", Utf8Reading::kNoGlyph, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cp437 = "unchanged";
    EXPECT_EQ(cp437FromUtf8(c.text, cp437), c.reading);
    EXPECT_EQ(cp437, c.reading == Utf8Reading::kTranscoded ? c.cp437 : "unchanged");
  }
}

TEST(Cp437FromUtf8, EveryGlyphComesBackAsItsByte) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8;
    appendUtf8(utf8, cp437Glyph(static_cast<unsigned char>(byte)));
    std::string cp437;
    ASSERT_EQ(cp437FromUtf8(utf8, cp437), Utf8Reading::kTranscoded) << byte;
    EXPECT_EQ(cp437, std::string(1, static_cast<char>(byte)));
  }
}

// The encoding comes from the environment's locale; the program's own locale,
// which its numbers and texts depend on, stays the C locale.
TEST(TerminalTextEncoding, ComesFromTheEnvironmentAndLeavesTheProgramsLocale) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the console's code page tells it, not the environment";
#endif
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const char* saved = std::getenv("LC_ALL");
  const std::string savedValue = saved == nullptr ? "" : saved;
  const auto encodingWith = [](const char* value) {
    test::setEnvironmentVariable("LC_ALL", value);
    return terminalTextEncoding();
  };
  EXPECT_EQ(encodingWith("C"), kUnknown);
  EXPECT_EQ(encodingWith("no_SUCH.locale"), kUnknown);
  const TextEncoding utf8 = encodingWith("C.UTF-8");
  test::setEnvironmentVariable("LC_ALL", saved == nullptr ? nullptr : savedValue.c_str());
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  if (utf8 != kUtf8) GTEST_SKIP() << "this system has no C.UTF-8 locale";
}

}  // namespace
}  // namespace torva
