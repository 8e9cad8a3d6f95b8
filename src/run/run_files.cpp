#include "run/run_files.h"

#include "bulletin/daily_bulletin.h"
#include "bulletin/monthly_bulletin.h"

namespace torva {

std::vector<RunFileEntry> runFiles(const RunConfig& config, const RunFileNames& names) {
  using Role = RunFileEntry::Role;
  std::vector<RunFileEntry> files = {
      {names.echoList, kEchoListFileName, Role::kSetting},
      {names.settings, kConfigFileName, Role::kSetting},
      {config.logPath, kTosserLog, Role::kLog},
      {config.dailyPath, kDailyBulletin, Role::kBulletin, "daily",
       [](LineSink& out, const BulletinFacts& facts) {
         writeDailyBulletin(out, facts.date, facts.tally, facts.viewerCodes);
       }},
      {config.monthlyPath, kMonthlyBulletin, Role::kBulletin, "monthly",
       [](LineSink& out, const BulletinFacts& facts) {
         writeMonthlyBulletin(out, facts.table, facts.tally, facts.viewerCodes);
       }},
  };
  if (!config.historyPath.text.empty()) {
    files.push_back({config.historyPath, kHistorySubject, Role::kHistory});
  }
  return files;
}

std::vector<RunFileEntry> filesOf(const std::vector<RunFileEntry>& files, RunFileEntry::Role role) {
  std::vector<RunFileEntry> chosen;
  for (const RunFileEntry& file : files) {
    if (file.role == role) chosen.push_back(file);
  }
  return chosen;
}

}  // namespace torva
