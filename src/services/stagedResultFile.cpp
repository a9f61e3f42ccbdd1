#include "services/stagedResultFile.h"

#include <cstdio>

#include "services/runtime.h"

stagedResultFile::stagedResultFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".partial") {
  // A result stream of the run: its writes are checked, and an interrupt or a
  // fatal stop removes it.
  const std::string failure = "File " + path_ + " cannot be opened!\n";
  file_ = openResultFile(temporary_.c_str(), failure.c_str());
}

stagedResultFile::~stagedResultFile() {
  if (!file_) return;
  closeResultFile(file_);
  std::remove(temporary_.c_str());
}

void stagedResultFile::commit() {
  closeResultFile(file_);  // a failed write or close ends the run, naming the file
  file_ = nullptr;
  // The real name joins the run's result files before it exists, so that no
  // moment leaves it behind after an interrupt.
  registerResultFile(path_);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    fatalMessage("File %s cannot be written!\n", path_.c_str());
  }
}
