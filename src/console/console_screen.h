#pragma once

#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "console/console.h"
#include "traffic/report_date.h"

namespace torva {

// The longest board or network line the panel shows.
inline constexpr std::size_t kPanelLineWidth = 34;

// The start of `text` that fits a line of the panel.
constexpr std::string_view cutToPanel(std::string_view text) {
  return text.substr(0, kPanelLineWidth);
}

// The board and the network line as the panel shows them.
struct PanelLines {
  std::string board;
  std::string network;
};

// The status panel shown while the program runs: a 40-column white band
// between two half-block edges, holding the title, the board's name, its
// network addresses and the report date.
class ConsoleScreen {
 public:
  // `networkLine`, the built-in one, is cut or padded to kPanelLineWidth characters.
  ConsoleScreen(Console& console, std::string_view networkLine);

  // The lines the panel shows for a board and a network line as configured
  // (torva.cfg's lines 6 and 7), each empty for the built-in one: a line
  // given takes the built-in one's place, cut to the panel, with its control
  // bytes as spaces, so that none reaches the terminal.
  PanelLines linesFor(std::string_view board, std::string_view network) const;

  // Clears the screen and draws the panel with `lines`; the cursor rests
  // below it. On a console that is not a terminal, the four texts as plain
  // lines.
  void showPanel(const FixedText<kDateTextWidth>& dateText, const PanelLines& lines);

  // Blanks row 10 at the end of the run; nothing on a plain console.
  void showClosing();

 private:
  Console& console_;
  FixedText<kPanelLineWidth> networkLine_;
};

}  // namespace torva
