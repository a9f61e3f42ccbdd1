#include "services/runLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/runEnding.h"
#include "services/safeFiles.h"
#include "services/textFormat.h"

const char* const kRunLockFile = ".microanon.lock";

namespace {

// What the holder wrote into the file: "pid 1234, mode 30".
std::string holderOf(int fd) {
  char text[128] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  std::string holder(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
  for (char& c : holder)
    if (c < ' ' || c > '~') c = '?';
  return holder;
}

}  // namespace

std::string acquireRunLock(int mode) {
  // The holder removes the file before its lock goes away; a lock taken on a
  // file that has meanwhile been removed or replaced is no lock, and the
  // attempt starts again on what the name holds now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(kRunLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      const nameKind kind = nameKindOf(kRunLockFile);
      if (kind != nameKind::absent && kind != nameKind::regularFile)
        return formatText("File %s is %s; the run keeps its folder lock only in a regular file of that name.\n",
                          kRunLockFile, nameKind_describe(kind));
      return formatText("File %s cannot be opened: %s (the run locks its working folder with it).\n", kRunLockFile,
                        std::strerror(errno));
    }
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      return formatText("File %s is not a regular file; the run keeps its folder lock only in a regular file.\n",
                        kRunLockFile);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      std::string holder = holderOf(fd);
      ::close(fd);
      if (error != EWOULDBLOCK)
        return formatText("File %s cannot be locked: %s.\n", kRunLockFile, std::strerror(error));
      if (holder.empty()) holder = "starting";
      return formatText(
          "Another run (%s) is working in this folder; one run per folder at a time, so this one stops "
          "before writing anything.\n",
          holder.c_str());
    }
    struct stat named {};
    if (stat(kRunLockFile, &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      ::close(fd);
      continue;
    }
    const std::string holder = formatText("pid %ld, mode %d\n", static_cast<long>(getpid()), mode);
    // Without the note the lock still holds; a second run then names no holder.
    const bool noted = ftruncate(fd, 0) == 0 && pwrite(fd, holder.data(), holder.size(), 0) > 0;
    (void)noted;
    runEnding_adoptLockFile(kRunLockFile, fd);
    return {};
  }
  return formatText("File %s keeps being replaced; the run cannot lock its working folder.\n", kRunLockFile);
}
