/*
 * Drives an import in two halves. runImport passes one set of in-memory tables through the stages
 * in a fixed order, stopping at the first that fails, and flattens the error, or the summary and
 * warnings, to single lines. writeOutputs then takes the finished files and swaps them into the
 * output folder, with process-ending signals blocked around the whole swap. The swap runs in
 * phases and records each completed step, so that a failed step can be undone from what was
 * recorded.
 */
#include "importer.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "messages.h"
#include "records.h"
#include "services/safeFiles.h"

namespace microanon_import {

namespace {

// The order of the stages matters, as each relies on what the earlier ones filled in and checked.
// Values without a code are refused before anything is coded, and over all kept rows, even those
// sampling would leave out. Sampling comes before coding so that a domain built from a hierarchy
// covers the sampled rows only, unless --all-leaves asks for more.
bool importInMemory(const ImportOptions& options, ImportResult& result, std::string& error) {
  // Clears files and warnings that a reused result may hold from an earlier run.
  result = ImportResult();
  if (options.tablePath.empty()) {
    error = "expected --table FILE";
    return false;
  }
  ChosenAttributes attributes;
  if (!resolveAttributes(options, attributes, result.warnings, error)) return false;
  std::vector<microanon_tools::Record> records;
  const microanon_tools::RecordOptions reading{options.delimiter, options.skipLines, options.comment};
  if (!microanon_tools::readRecords(options.tablePath, reading, records, error)) return false;
  TableColumns columns;
  if (!locateColumns(options, records, attributes, columns, error)) return false;
  std::vector<Hierarchy> hierarchies;
  if (!readHierarchies(options, attributes, hierarchies, error)) return false;
  TableRows rows;
  if (!collectRows(options, records, attributes, columns, rows, error)) return false;
  if (!checkUnknownValues(options, attributes, hierarchies, rows, error)) return false;
  if (!sampleRows(options, rows, error)) return false;
  std::string extension;
  if (!codeAttributes(options, hierarchies, rows, attributes, extension, error)) return false;
  RunSettings settings;
  const long rowCount = static_cast<long>(rows.rows.size());
  if (!chooseRunSettings(options, attributes, rowCount, settings, result.warnings, error)) return false;
  formatImportFiles(options, attributes, rows, settings, extension, result);
  result.coding = attributes.coding;
  return true;
}

}  // namespace

// Labels and column names may hold line breaks (in quotes); the message, the summary and the
// warnings stay one line each.
bool runImport(const ImportOptions& options, ImportResult& result, std::string& error) {
  if (!importInMemory(options, result, error)) {
    error = microanon_tools::singleLine(error);
    return false;
  }
  result.summary = microanon_tools::singleLine(result.summary);
  for (std::string& warning : result.warnings) warning = microanon_tools::singleLine(warning);
  return true;
}

namespace {

// The signals that end a process, held back while an import replaces the
// files of an earlier one: one that arrives meanwhile takes effect once the
// folder holds the new import whole, or the earlier one again.
class signalsHeldBack {
 public:
  // The mask applies to the calling thread. Blocked signals stay pending and are delivered when
  // the destructor restores the mask. SIGKILL cannot be blocked, so it is not in the set.
  signalsHeldBack() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPIPE})
      sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  // Restores the saved mask instead of unblocking the set, so a signal the caller had already
  // blocked stays blocked.
  ~signalsHeldBack() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  signalsHeldBack(const signalsHeldBack&) = delete;
  signalsHeldBack& operator=(const signalsHeldBack&) = delete;

 private:
  sigset_t previous_;
};

bool replaceOutputs(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files,
                    std::string& error, const renameFunction& renameFile);

}  // namespace

bool writeOutputs(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files,
                  std::string& error, const renameFunction& renameFile) {
  const signalsHeldBack held;
  try {
    return replaceOutputs(dir, files, error, renameFile);
  } catch (const std::bad_alloc&) {
    error = std::string("out of memory while writing ") + dir;
    return false;
  }
}

namespace {

bool replaceOutputs(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files,
                    std::string& error, const renameFunction& renameFile) {
  namespace fs = std::filesystem;
  // Serves the forward moves and those of the rollback alike. The lambda picks the overload of
  // fs::rename that reports through ec; the bare name would be ambiguous.
  const renameFunction rename =
      renameFile ? renameFile
                 : [](const fs::path& from, const fs::path& to, std::error_code& ec) { fs::rename(from, to, ec); };
  std::error_code ec;
  const fs::path folder(dir);
  // Remembered before the folder is created, because only a folder made by this call may be
  // removed on failure.
  const bool existed = fs::exists(folder, ec);
  if (!existed) {
    fs::create_directories(folder, ec);
    if (ec) {
      error = dir + ": cannot create the output folder (" + ec.message() + ")";
      return false;
    }
  } else if (!fs::is_directory(folder, ec)) {
    error = dir + ": exists and is not a folder";
    return false;
  }
  // A name held by a folder or another non-file is refused before anything is written:
  // moving it aside and removing it later would take what it holds with it.
  for (const auto& [name, content] : files) {
    // Looks at the name itself and not at a link's target, so a link to a folder counts as a link
    // and can be moved aside.
    const fs::file_status status = fs::symlink_status(folder / name, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
      error = (folder / name).string() +
              ": exists and is not a file, so the import cannot replace it; expected a file of "
              "an earlier import or nothing";
      if (!existed) fs::remove(folder, ec);
      return false;
    }
  }
  std::vector<fs::path> temporaries;                      // new files under their temporary names
  std::vector<std::pair<fs::path, fs::path>> asideFiles;  // old file, its name aside
  std::vector<fs::path> placed;                           // new files under their final names
  // Undoes whatever the lists hold at the moment it is called. New files go first to free the
  // final names for the old ones. A temporary already renamed no longer exists under its old name,
  // so removing it does nothing. Errors are ignored, since the caller reports the failure that led
  // here.
  auto rollback = [&]() {
    std::error_code ignored;
    for (const fs::path& path : placed) fs::remove(path, ignored);
    for (const auto& [original, aside] : asideFiles) rename(aside, original, ignored);
    for (const fs::path& path : temporaries) fs::remove(path, ignored);
    if (!existed) fs::remove(folder, ignored);
  };
  for (const auto& [name, content] : files) {
    // A fresh name of its own, created exclusively: never a file or link that
    // was there before.
    std::string temporaryName;
    // A temporary in the same folder keeps the later rename within one file system, where it takes
    // the final name in one step.
    const int fd = createTemporaryBeside((folder / ("." + name)).string(), temporaryName);
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
      error = (folder / ("." + name)).string() + ": cannot be written (" + std::strerror(errno) + ")";
      // When fdopen fails the descriptor is still open and has to be closed by hand. The file is
      // not yet in temporaries, so rollback would miss it.
      if (fd >= 0) ::close(fd);
      if (fd >= 0) fs::remove(temporaryName, ec);
      rollback();
      return false;
    }
    const fs::path temporary = temporaryName;
    // Recorded before writing, so a half-written file is removed by rollback too.
    temporaries.push_back(temporary);
    const bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // fclose flushes the last buffered bytes, so a full disk may show only here. It is called even
    // after a short write, to release the stream.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
      error = temporary.string() + ": write failed";
      rollback();
      return false;
    }
  }
  // Old files move only after every new one is written and closed. data.txt goes to
  // .data.txt.import-old; a name not present yet is skipped and leaves nothing to restore.
  for (const auto& [name, content] : files) {
    const fs::path target = folder / name;
    if (!fs::exists(fs::symlink_status(target, ec))) continue;
    const fs::path aside = folder / ("." + name + ".import-old");
    rename(target, aside, ec);
    if (ec) {
      error = target.string() + ": cannot be moved aside for the new import (" + ec.message() + ")";
      rollback();
      return false;
    }
    asideFiles.emplace_back(target, aside);
  }
  // temporaries[i] belongs to files[i], as the first loop added one per file in order.
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path target = folder / files[i].first;
    rename(temporaries[i], target, ec);
    if (ec) {
      error = target.string() + ": cannot be written (" + ec.message() + ")";
      rollback();
      return false;
    }
    placed.push_back(target);
  }
  std::error_code ignored;
  // The new import is complete at this point, so an old copy that cannot be removed does not turn
  // success into failure.
  for (const auto& [original, aside] : asideFiles) fs::remove(aside, ignored);
  return true;
}

}  // namespace

}  // namespace microanon_import
