/*
 * Builds the list of files a run works with, from the program's own file names and the settings.
 * Each entry pairs a path with its label, origin and role, and a bulletin's entry also holds the
 * function that writes its lines. Callers pick entries by role through filesOf().
 */
#include "run/run_files.h"

#include "bulletin/daily_bulletin.h"
#include "bulletin/monthly_bulletin.h"
#include "record/file_guard.h"
#include "run/twin_files.h"

namespace torva {

std::vector<RunFileEntry> runFiles(const RunConfig& config, const RunFileNames& names) {
  using Role = RunFileEntry::Role;
  std::vector<RunFileEntry> files = {
      {names.echoList, std::string(kEchoListFileName), {}, Role::kSetting},
      {names.settings, std::string(kConfigFileName), {}, Role::kSetting},
      {config.logPath, std::string(kTosserLog), "line 3 of torva.cfg", Role::kLog},
      {config.dailyPath, std::string(kDailyBulletin), "line 4 of torva.cfg", Role::kBulletin,
       "daily",
       [](LineSink& out, const BulletinFacts& facts) {
         writeDailyBulletin(out, facts.date, facts.tally, facts.viewerCodes);
       }},
      {config.monthlyPath, std::string(kMonthlyBulletin), "line 5 of torva.cfg", Role::kBulletin,
       "monthly",
       [](LineSink& out, const BulletinFacts& facts) {
         writeMonthlyBulletin(out, facts.table, facts.tally, facts.viewerCodes);
       }},
  };
  // An empty path adds no entry, so callers can't count on finding a history.
  if (!config.historyPath.text.empty()) {
    files.push_back(
        {config.historyPath, std::string(kHistorySubject), "line 9 of torva.cfg", Role::kHistory});
  }
  // Comes last so that the call is handed the log, bulletins and history already listed.
  addTwinFiles(config, files);
  return files;
}

void RunFileEntry::checkPath(std::string_view doing) const {
  try {
    FileGuard::checkPath(path, origin);
  } catch (RunError& failure) {
    // Changes the caught object itself, which the bare throw then passes on with its type intact.
    failure.doing(std::string(doing));
    throw;
  }
}

std::vector<RunFileEntry> filesOf(const std::vector<RunFileEntry>& files, RunFileEntry::Role role) {
  std::vector<RunFileEntry> chosen;
  for (const RunFileEntry& file : files) {
    // Copies keep the list's order, so the daily bulletin stays ahead of the monthly.
    if (file.role == role) chosen.push_back(file);
  }
  return chosen;
}

}  // namespace torva
