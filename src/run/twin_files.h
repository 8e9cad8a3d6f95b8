#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_twins.h"
#include "bulletin/figures_json.h"
#include "port/file_system.h"
#include "record/file_guard.h"
#include "run/run_config.h"

namespace torva {

// One file that line 10 of torva.cfg asks for: a twin of one bulletin, or the
// figures of both.
struct TwinFile {
  TwinKind kind;
  std::string_view bulletin;  // "daily", "monthly", or "both" for the figures
  const FilePath* source;     // the path of the bulletin it is named from
  std::string path;
  std::string subject;  // "the plain-ASCII twin of the daily bulletin", for the messages
};

// Where the twin of `kind` of the bulletin at `bulletinPath` goes, in the
// bulletin's directory: its name without its extension and ".asc",
// ".utf8.ans" or ".html", and "torva.json" for the figures, in upper case
// when the bulletin's extension is (DAILY.ANS, DAILY.ASC).
std::string twinPathBeside(std::string_view bulletinPath, TwinKind kind);

// The twins `config` asks for, in the order they are written: each kind in
// the order of twinKinds(), the daily bulletin's before the monthly's; the
// figures beside the daily bulletin.
std::vector<TwinFile> twinFilesOf(const RunConfig& config);

// Raises 141 when `twin` would take the place of a file of the run: an input
// or a file a console stream goes into (as `guard` knows them), either
// bulletin, or a twin of `earlier` (unless both bulletins are one file, when
// their twins are too), by its path or by its identity.
void keepTwinOffRunFiles(const TwinFile& twin, std::span<const TwinFile> earlier,
                         const RunConfig& config, const FileGuard& guard, FileSystem& files);

// What the twins are made from: the two bulletins' bytes as their files hold
// them, and the figures.
struct TwinSources {
  const std::string& daily;
  const std::string& monthly;
  const BulletinFigures& figures;
};

// The bytes of the twin `twin`.
std::string twinBytes(const TwinFile& twin, const TwinSources& sources);

}  // namespace torva
