/*
 * Writes the figures behind the bulletins as JSON by appending text piece by piece, with no JSON
 * library. Commas, quotes around names and braces are literal parts of the pieces, so a new field
 * must bring its own separator. Text fields such as tags and descriptions pass through
 * jsonString() for quoting and escaping, while counts go out as plain decimals. One slot number
 * picks both an area in the table and its counts in the tally.
 */
#include "bulletin/figures_json.h"

#include "base/cp437_text.h"
#include "base/decimal_field.h"
#include "base/fixed_text.h"

namespace torva {
namespace {

constexpr std::string_view kMonthAbbreviations = "JanFebMarAprMayJunJulAugSepOctNovDec";

// The date as ISO 8601 writes it, "2026-12-22".
std::string isoDate(const ReportDate& date) {
  const std::size_t at = kMonthAbbreviations.find(date.monthAbbrev.view());
  // "Dec" is found at 33, and 33 / 3 + 1 is 12. Text that is not found, or found across two names
  // as "anF" is at 1, gives month "00" instead of a wrong month.
  const std::uint64_t month = at == std::string_view::npos || at % 3 != 0 ? 0 : at / 3 + 1;
  return std::string(date.year4.text()) + "-" + decimalText(month, 2, '0') + "-" +
         decimalText(date.day.value(), 2, '0');
}

std::string number(std::uint64_t value) { return decimalText(value); }

// The flag alone decides: while it is false the result is a bare null, whatever `time` holds.
std::string timeOf(const LogTime& time, bool set) {
  return set ? jsonString(trimmedRight(time.view())) : "null";
}

std::string receivedAndSent(std::uint64_t received, std::uint64_t sent) {
  return "{\"received\": " + number(received) + ", \"sent\": " + number(sent) + "}";
}

// Gives the two members without braces around them, so that the caller can put them after an
// area's tag and description or make them an object of their own.
std::string areaCounts(const AreaCounts& counts) {
  return "\"today\": " + receivedAndSent(counts.receivedToday, counts.sentToday) +
         ", \"thisMonth\": " + receivedAndSent(counts.receivedMonth, counts.sentMonth);
}

}  // namespace

std::string jsonString(std::string_view cp437) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      text += "\\u00";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    } else if (byte >= 0x80) {
      appendUtf8(text, cp437Glyph(byte));
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// `figures` holds references to the date, tally and table, so these must live until the call
// returns.
std::string figuresJson(const BulletinFigures& figures) {
  const ActivityTally& tally = figures.tally;
  std::string json = "{\n";
  json += "  \"version\": " + std::to_string(kFiguresJsonVersion) + ",\n";
  json += "  \"date\": \"" + isoDate(figures.date) + "\",\n";
  json += "  \"monthName\": " + jsonString(trimmedRight(figures.date.monthName.view())) + ",\n";
  json += "  \"logFormat\": " + jsonString(figures.logFormat) + ",\n";
  // The std::string is needed because two character pointers cannot be added.
  json += std::string("  \"history\": ") + (figures.history ? "true" : "false") + ",\n";
  json += "  \"today\": {\"received\": " + number(tally.receivedToday) +
          ", \"sent\": " + number(tally.sentToday) +
          ", \"duplicates\": " + number(tally.dupesToday) +
          ", \"badPackets\": " + number(tally.badPacketsToday) +
          ", \"lastReceived\": " + timeOf(tally.lastReceivedTime, tally.receivedTimeSet) +
          ", \"lastSent\": " + timeOf(tally.lastSentTime, tally.sentTimeSet) + "},\n";
  json += "  \"thisMonth\": {\"received\": " + number(tally.receivedMonth) +
          ", \"sent\": " + number(tally.sentMonth) +
          ", \"duplicates\": " + number(tally.dupesMonth) +
          ", \"badPackets\": " + number(tally.badPacketsMonth) + "},\n";
  json += "  \"areas\": [";
  bool first = true;
  // The loop stops before kUnlistedSlot because its counts are written apart, as "notListed".
  for (std::size_t slot = 2; slot < kUnlistedSlot; ++slot) {
    const EchoArea& area = figures.table.slot(slot);
    // A blank slot is passed over without ending the list, so areas after a gap still appear.
    if (area.tag.isBlank()) continue;
    // The separator goes before each area and depends on `first`, not on the slot number, so
    // skipped slots leave no stray comma and none follows the last area.
    json += first ? "\n" : ",\n";
    first = false;
    json += "    {\"tag\": " + jsonString(trimmedRight(area.tag.view())) +
            ", \"description\": " + jsonString(trimmedRight(area.description.view())) + ", " +
            areaCounts(tally.area(slot)) + "}";
  }
  // With no area written the list closes at once as "[]"; otherwise the bracket goes on its own
  // line.
  json += first ? "],\n" : "\n  ],\n";
  json += "  \"notListed\": {" + areaCounts(tally.area(kUnlistedSlot)) + "}\n";
  json += "}\n";
  return json;
}

}  // namespace torva
