#include "services/stagedResultFile.h"

#include <cstdio>

#include "services/runtime.h"
#include "services/safeFiles.h"

bool stagedResultFile::isDirect(const std::string& path) {
  const nameKind target = targetKindOf(path);
  return target == nameKind::device || target == nameKind::fifo;
}

stagedResultFile::stagedResultFile(std::string path) : path_(std::move(path)) {
  if (isDirect(path_)) {
    file_ = openDeviceResultFile(path_);
    return;
  }
  // A result stream of the run: its writes are checked, and a signal or a
  // fatal stop removes it.
  const std::string failure = "File " + path_ + " cannot be opened!\n";
  file_ = openTemporaryResultFile(path_, temporary_, failure.c_str());
}

stagedResultFile::~stagedResultFile() {
  if (!file_) return;
  closeResultFile(file_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void stagedResultFile::commit() {
  closeResultFile(file_);  // a failed write or close ends the run, naming the file
  file_ = nullptr;
  if (temporary_.empty()) return;
  // Never renamed over anything but a regular file (the start-up check saw
  // the name; this sees it again just before).
  const std::string problem = resultNameProblem(path_);
  if (!problem.empty()) fatalMessage("%s", problem.c_str());
  // The real name joins the run's result files before it exists, so that no
  // moment leaves it behind after an interrupt.
  registerResultFile(path_);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    fatalMessage("File %s cannot be written!\n", path_.c_str());
  }
}
