#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/file_label.h"
#include "base/file_path.h"
#include "base/line_io.h"
#include "bulletin/bulletin_lines.h"
#include "bulletin/bulletin_twins.h"
#include "passes/history_pass.h"
#include "run/run_config.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

namespace torva {

// What a bulletin is written from.
struct BulletinFacts {
  const ReportDate& date;
  const ActivityTally& tally;
  const EchoAreaTable& table;
  ViewerCodes viewerCodes;
};

// One file of a run, as torva.cfg names it: its path, what the messages call
// it, where torva.cfg gives the path, and what the run does with it. A
// bulletin is written, in the list's order, by its writer, after the log has
// been read; the twins line 10 asks for are written after every bulletin, in
// the list's order, each made from the bytes its bulletin was written with
// (twinBytes(), twin_files.h). The entry's label is what the run adds to the
// failures of the file it opens by it.
struct RunFileEntry {
  enum class Role {
    kSetting,   // echo.lst and torva.cfg, the program's own, in the current directory
    kLog,       // the tosser log
    kBulletin,  // written by `write`
    kHistory,   // line 9's history
    kTwin,      // a twin of a bulletin, or the figures, beside the bulletin it is named from
  };
  FilePath path;
  std::string subject;      // "the daily bulletin"
  std::string_view origin;  // "line 4 of torva.cfg"; a twin's is its bulletin's; none for
                            // the program's own files
  Role role;
  // A bulletin's name in --check ("daily"); a twin's bulletin's, "both" for
  // the figures.
  std::string_view label = {};
  void (*write)(LineSink& out, const BulletinFacts& facts) = nullptr;  // a bulletin's
  // A twin's kind, and the path of the bulletin it is named from.
  TwinKind twinKind = TwinKind::kAscii;
  FilePath source = {};

  FileLabel fileLabel() const { return {subject, path.text}; }
  // Raises 004 for a path that the file's open would refuse, saying where
  // torva.cfg gives it; `doing` is what the open is ("cannot create").
  void checkPath(std::string_view doing) const;
};

inline constexpr std::string_view kTosserLog = "the tosser log";
inline constexpr std::string_view kDailyBulletin = "the daily bulletin";
inline constexpr std::string_view kMonthlyBulletin = "the monthly bulletin";

// The files of a run with the settings `config`, in the order the run opens
// them: echo.lst, torva.cfg, the tosser log, the bulletins, the history where
// line 9 names one, and the twins that line 10 asks for, in the order they
// are written.
struct RunFileNames {
  FilePath echoList{kEchoListFileName};
  FilePath settings{kConfigFileName};
};
std::vector<RunFileEntry> runFiles(const RunConfig& config, const RunFileNames& names);

// The entries of `files` of `role`.
std::vector<RunFileEntry> filesOf(const std::vector<RunFileEntry>& files, RunFileEntry::Role role);

}  // namespace torva
