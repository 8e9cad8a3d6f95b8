#include "console/console_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "base/program_title.h"

namespace torva {
namespace {

constexpr std::string_view kBoardLine = "From The Thornvale BBS";
constexpr std::string_view kReportCaption = "Echo/Net mail report for ";
constexpr std::size_t kBlankWidth = 70;
constexpr std::size_t kPanelWidth = 40;
constexpr char kLowerHalfBlock = '\xDC';
constexpr char kUpperHalfBlock = '\xDF';

// N copies of one byte, made by the compiler: a constant of the program
// allocates nothing before main, where running out of memory could not end
// the run with its own error.
template <std::size_t N>
struct Repeated {
  std::array<char, N> bytes{};
  constexpr explicit Repeated(char c) { bytes.fill(c); }
  constexpr operator std::string_view() const { return {bytes.data(), N}; }  // NOLINT
};

constexpr Repeated<kBlankWidth> kBlankLine(' ');
constexpr Repeated<kPanelWidth> kTopEdge(kLowerHalfBlock);
constexpr Repeated<kPanelWidth> kBandRow(' ');
constexpr Repeated<kPanelWidth> kBottomEdge(kUpperHalfBlock);

// A configured line as the panel shows it: cut to its place, with every
// control byte (below a space, and DEL) as a space.
std::string shown(std::string_view text) {
  std::string line(cutToPanel(text));
  for (char& c : line) {
    // Where char is signed, CP437 bytes from 0x80 up would compare below 0x20 without this cast
    // and turn into spaces.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return line;
}

}  // namespace

ConsoleScreen::ConsoleScreen(Console& console, std::string_view networkLine)
    : console_(console), networkLine_(networkLine) {}

PanelLines ConsoleScreen::linesFor(std::string_view board, std::string_view network) const {
  return {board.empty() ? std::string(kBoardLine) : shown(board),
          network.empty() ? std::string(networkLine_.view()) : shown(network)};
}

void ConsoleScreen::showPanel(const FixedText<kDateTextWidth>& dateText, const PanelLines& lines) {
  const std::string& board = lines.board;
  const std::string& network = lines.network;
  if (!console_.isTerminal()) {
    console_.writeLine(kProgramTitle);
    console_.writeLine(board);
    // The built-in network line comes padded to 34 characters; the padding is dropped here.
    console_.writeLine(trimmedRight(network));
    console_.writeLine(std::string(kReportCaption) + std::string(dateText.view()));
    return;
  }
  using namespace colour;
  console_.clear();
  console_.writeAt(1, 1, kBlankLine, kDefault, kDefault);
  console_.writeAt(1, 1, kTopEdge, kBlue, kDefault, /*bright=*/true);
  // The band is filled before the texts, which are written over it. A 34-character board line from
  // column 6 ends at column 39, still inside.
  for (int row = 2; row <= 5; ++row) console_.writeAt(row, 1, kBandRow, kDefault, kWhite);
  console_.writeAt(6, 1, kBottomEdge, kBlue, kDefault);
  console_.writeAt(2, 6, kProgramTitle, kBlue, kWhite);
  console_.writeAt(3, 6, board, kBlue, kWhite);
  console_.writeAt(4, 4, network, kBlue, kWhite);
  console_.writeAt(5, 3, kReportCaption, kBlue, kWhite);
  // The date goes in three pieces, leaving the band's spaces between them.
  const std::string_view date = dateText.view();
  // The caption's 25 characters fill columns 3 to 27, so the date starts at 28. Its characters 2
  // and 6 are skipped, leaving columns 30 and 34 untouched.
  console_.writeAt(5, 28, date.substr(0, 2), kBlue, kWhite);
  console_.writeAt(5, 31, date.substr(3, 3), kBlue, kWhite);
  console_.writeAt(5, 35, date.substr(7, 4), kBlue, kWhite);
  console_.moveCursor(7, 1);
}

void ConsoleScreen::showClosing() {
  if (!console_.isTerminal()) return;
  console_.writeAt(10, 1, kBlankLine, colour::kDefault, colour::kDefault);
  console_.moveCursor(10, 1);
}

}  // namespace torva
