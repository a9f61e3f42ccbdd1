// The import: a labelled table plus one hierarchy per chosen column (or an existing
// codebook) in, the harness's input files out. Everything is built and checked in memory
// (stages.h holds the stages); nothing is written until every check has passed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "importOptions.h"
#include "stages.h"

namespace microanon_import {

// Runs the whole import in memory, stage by stage. On failure returns false with a one-line
// message naming the file, the line and what was expected; the summary and the warnings are
// one line each too.
bool runImport(const ImportOptions& options, ImportResult& result, std::string& error);

// Writes the files into `dir` (created if needed), all or nothing: every file is written
// under a temporary name, then each file it replaces is moved aside, then the new files take
// their names, and only then are the old ones removed. On any failure the files moved aside
// get their names back and everything this call wrote is removed (and the folder, when this
// call created it), so an earlier import in `dir` stays as it was. A name that exists in
// `dir` as anything but a file is refused before anything is written. The new files are
// written under fresh names of their own (".NAME.XXXXXX.partial", created exclusively, never
// through a link). The signals that end a process are held back for the whole call, so an
// interrupted import leaves the earlier import or the new one, whole, and then ends by the
// signal. `renameFile` does the renames (std::filesystem::rename when empty); tests pass
// one that fails on purpose.
using renameFunction =
    std::function<void(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>;
bool writeOutputs(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files,
                  std::string& error, const renameFunction& renameFile = {});

}  // namespace microanon_import
