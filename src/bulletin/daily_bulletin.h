#pragma once

#include "base/line_io.h"
#include "bulletin/bulletin_lines.h"
#include "traffic/activity_tally.h"
#include "traffic/report_date.h"

namespace torva {

// Writes the daily activity bulletin to `file`, open for output: the frame,
// today's date, the last received and sent times and today's four figures,
// then the month's name and its four figures; with the viewer codes on
// (with page breaks or without) between the lines "@!" and "@9". Neither
// opens nor closes the file.
void writeDailyBulletin(LineSink& file, const ReportDate& date, const ActivityTally& tally,
                        ViewerCodes viewerCodes);

}  // namespace torva
