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
#include "run/run_files.h"

namespace torva {

// Where the twin of `kind` of the bulletin at `bulletinPath` goes, in the
// bulletin's directory: its name without its extension and ".asc",
// ".utf8.ans" or ".html", and "torva.json" for the figures, in upper case
// when the bulletin's extension is (DAILY.ANS, DAILY.ASC).
std::string twinPathBeside(std::string_view bulletinPath, TwinKind kind);

// Adds to `files`, which hold the bulletins, the twins `config` asks for, in
// the order they are written: each kind in the order of twinKinds(), each
// bulletin's in the order of the bulletins; the figures beside the first
// bulletin, the daily one.
void addTwinFiles(const RunConfig& config, std::vector<RunFileEntry>& files);

// Raises 141 when `twin` would take the place of a file of the run: an input
// or a file a console stream goes into (as `guard` knows them), one of the
// `bulletins`, or one of the `earlier` twins (unless the bulletins are all one
// file, when their twins are too), by its path or by its identity.
void keepTwinOffRunFiles(const RunFileEntry& twin, std::span<const RunFileEntry> earlier,
                         std::span<const RunFileEntry> bulletins, const FileGuard& guard,
                         FileSystem& files);

// What the twins are made from: the two bulletins' bytes as their files hold
// them, and the figures.
struct TwinSources {
  const std::string& daily;
  const std::string& monthly;
  const BulletinFigures& figures;
};

// The bytes of the twin `twin`: the writer of every twin.
std::string twinBytes(const RunFileEntry& twin, const TwinSources& sources);

}  // namespace torva
