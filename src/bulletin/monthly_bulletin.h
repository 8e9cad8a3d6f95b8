#pragma once

#include "base/line_io.h"
#include "bulletin/bulletin_lines.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"

namespace torva {

// Writes the monthly activity bulletin to `file`, open for output: inside the
// frame, the two heading lines and one row for every slot of `table` whose tag
// is not blank, with the slot's four counts from `tally` and the start of its
// description. Viewer codes on add the opening "@8 @7 @!" and the closing
// "@9"; with page breaks ("Y") the listing also breaks with "@9" before the
// rows of slots 15, 35 and 45. Neither opens nor closes the file.
void writeMonthlyBulletin(LineSink& file, const EchoAreaTable& table, const ActivityTally& tally,
                          ViewerCodes viewerCodes);

// Whether the listing breaks with "@9" before the row of `slot`, when that
// row is written: with page breaks, before slots 15, 35 and 45, which hold
// the 14th, 34th and 44th line of echo.lst.
bool pageBreakBefore(std::size_t slot, ViewerCodes viewerCodes);

}  // namespace torva
