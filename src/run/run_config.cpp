#include "run/run_config.h"

namespace torva {

RunConfig readConfiguration(RecordFile& input, RecordFile& bulletin) {
  RunConfig config;
  input.name().assign(kConfigFileName);
  input.openInput();

  // Read statuses are not looked at: a missing line reads as spaces, and a
  // second read past the end raises on its own.
  input.readNext();
  config.viewerCodes = input.record()[0];
  input.readNext();  // line 2 carries nothing the program uses
  input.readNext();
  config.logPath.assign(input.recordView());
  input.readNext();
  config.dailyPath.assign(input.recordView());
  input.readNext();
  config.monthlyPath.assign(input.recordView());
  input.close();

  input.name() = config.logPath;
  bulletin.name() = config.dailyPath;
  return config;
}

}  // namespace torva
