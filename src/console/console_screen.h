#pragma once

#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "console/console.h"
#include "log/report_date.h"

namespace torva {

// The longest board or network line the panel shows.
inline constexpr std::size_t kPanelLineWidth = 34;

// The status panel shown while the program runs: a 40-column white band
// between two half-block edges, holding the title, the board's name, its
// network addresses and the report date.
class ConsoleScreen {
 public:
  // `networkLine` is cut or padded to kPanelLineWidth characters.
  ConsoleScreen(Console& console, std::string_view networkLine);

  // Clears the screen and draws the panel; the cursor rests below it. On a
  // console that is not a terminal, the four texts as plain lines. A board or
  // network line given (at most kPanelLineWidth characters; torva.cfg's lines 6 and 7)
  // takes the place of the built-in one; its control bytes are shown as
  // spaces, so that none reaches the terminal.
  void showPanel(const FixedText<kDateTextWidth>& dateText, std::string_view boardLine = {},
                 std::string_view networkLine = {});
  // The board and the network line as the panel shows them, for a line
  // configured as `configured` (empty for the built-in one).
  std::string boardLineFor(std::string_view configured) const;
  std::string networkLineFor(std::string_view configured) const;

  // Blanks row 10 at the end of the run; nothing on a plain console.
  void showClosing();

 private:
  Console& console_;
  FixedText<kPanelLineWidth> networkLine_;
};

}  // namespace torva
