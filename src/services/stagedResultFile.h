#pragma once

#include <cstdio>
#include <string>

// A result file that appears only when complete: it is written under a fresh
// temporary name in the same folder ("PATH.XXXXXX.partial", created exclusively,
// never through a link) and renamed into place by commit(). Both names are
// among the run's result files, so a fatal stop removes the temporary file
// and, after the commit, the file itself; an interrupted run never leaves a
// partial file under the real name.
//
// A path that leads to a character device or a FIFO (a terminal, /dev/null, a
// pipe, also through a link such as /dev/stdout) is written directly instead:
// no temporary, no rename, and nothing the run removes.
class stagedResultFile {
 public:
  // Creates the temporary file; when that fails, prints
  // "File PATH cannot be opened!" (the real path) and stops the run.
  explicit stagedResultFile(std::string path);
  ~stagedResultFile();
  stagedResultFile(const stagedResultFile&) = delete;
  stagedResultFile& operator=(const stagedResultFile&) = delete;

  FILE* stream() const { return file_; }
  const std::string& path() const { return path_; }

  // Closes the file and renames it into place; a failed write or close stops
  // the run as for every result file, a failed rename prints "File PATH
  // cannot be written!" and stops it, and so does a path that has meanwhile
  // become something other than a regular file.
  void commit();

  // Whether a path leads to a device or a FIFO, which the file writes directly.
  static bool isDirect(const std::string& path);

 private:
  std::string path_;
  std::string temporary_;  // empty when written directly
  FILE* file_ = nullptr;
};
