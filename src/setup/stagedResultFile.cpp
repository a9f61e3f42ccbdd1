/*
 * Writes a result under a temporary name ending in ".partial" and renames it to the final path
 * only in commit(); without a commit the destructor deletes the temporary file.
 */
#include "setup/stagedResultFile.h"

#include <cstdio>

#include "setup/runtime.h"

stagedResultFile::stagedResultFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".partial") {
  file_ = std::fopen(temporary_.c_str(), "w");
  if (!file_) fatalMessage("File %s cannot be opened!\n", path_.c_str());
  registerResultFile(temporary_);
}

stagedResultFile::~stagedResultFile() {
  if (!file_) return;
  std::fclose(file_);
  std::remove(temporary_.c_str());
}

void stagedResultFile::commit() {
  const bool written = !std::ferror(file_) && std::fflush(file_) == 0;
  // Closing can still report a write error, so its result counts too. The null file_ then keeps
  // the destructor from closing again.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    fatalMessage("File %s cannot be written!\n", path_.c_str());
  }
  registerResultFile(path_);
}
