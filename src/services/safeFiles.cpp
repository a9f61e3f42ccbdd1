/*
 * Tells what kind of thing stands under a name and creates files that are new at the moment they
 * are opened. The two creating functions rely on O_EXCL in the open itself, so a name that someone
 * else takes between a check and the open makes the call fail instead of being written through.
 * The kind lookups share one mapping from mode bits and differ only in whether they follow a link.
 */
#include "services/safeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

nameKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return nameKind::regularFile;
  if (S_ISLNK(mode)) return nameKind::symbolicLink;
  if (S_ISDIR(mode)) return nameKind::folder;
  if (S_ISFIFO(mode)) return nameKind::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return nameKind::device;
  if (S_ISSOCK(mode)) return nameKind::socket;
  return nameKind::other;
}

// Six characters for a temporary name: distinct within the process by a
// counter, across processes by the pid and the clock. O_EXCL settles the rest.
std::string uniqueSuffix(unsigned attempt) {
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The multiplications and shifts spread the pid, clock and counter over all 64 bits, since the
  // loop below uses only remainders by 36. A remainder of 27, for example, gives '1', the second
  // digit after the 26 letters.
  std::uint64_t x = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                    (counter.fetch_add(1) + attempt) * 0xBF58476D1CE4E5B9ull;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 29;
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'a');
  for (char& c : s) {
    c = digits[x % 36];
    x /= 36;
  }
  return s;
}

}  // namespace

nameKind nameKindOf(const std::string& path) {
  struct stat st {};
  // Every lstat failure counts as absent, not just a missing name, so this answer alone does not
  // prove that a file can be created.
  if (lstat(path.c_str(), &st) != 0) return nameKind::absent;
  return kindOfMode(st.st_mode);
}

nameKind targetKindOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return nameKind::absent;
  return kindOfMode(st.st_mode);
}

const char* nameKind_describe(nameKind kind) {
  switch (kind) {
    case nameKind::absent:
      return "absent";
    case nameKind::regularFile:
      return "a regular file";
    case nameKind::symbolicLink:
      return "a symbolic link";
    case nameKind::folder:
      return "a folder";
    case nameKind::fifo:
      return "a FIFO";
    case nameKind::device:
      return "a device";
    case nameKind::socket:
      return "a socket";
    case nameKind::other:
      break;
  }
  return "not a regular file";
}

int createTemporaryBeside(const std::string& path, std::string& name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = path + "." + uniqueSuffix(attempt) + ".partial";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a taken name is worth another suffix. Other errors would most likely recur, so they
    // return at once with errno intact.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int createFreshFile(const std::string& path) {
  // ENOENT means the file vanished after the lookup, which leaves the name free as wanted. Other
  // kinds are not unlinked, so the exclusive open below refuses them.
  if (nameKindOf(path) == nameKind::regularFile && ::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // stat follows links, so a link and its target compare equal, as do two hard links.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
