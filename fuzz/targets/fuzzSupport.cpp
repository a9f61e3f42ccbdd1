/*
 * Keeps one temporary folder per process and turns raw fuzz bytes into files, text pieces and
 * integers that the targets can hand to readers. The first call that needs a path creates the
 * folder, and later calls reuse its name. A file system failure aborts with its own message, so it
 * is not mistaken for a reader's rejection.
 */
#include "targets/fuzzSupport.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string& scratchFolder() {
  // Constructed before the exit handler is registered, so the handler runs before this string is
  // destroyed and can still read the name.
  static std::string folder;
  return folder;
}

void removeScratchFolder() {
  std::error_code ec;
  if (!scratchFolder().empty()) std::filesystem::remove_all(scratchFolder(), ec);
}

const std::string& ensureScratchFolder() {
  std::string& folder = scratchFolder();
  if (folder.empty()) {
    std::string templ =
        (std::filesystem::absolute(std::filesystem::temp_directory_path()) / "microanon-fuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
      std::perror("microanon fuzz: mkdtemp");
      std::abort();
    }
    folder = templ;
    std::atexit(removeScratchFolder);
  }
  return folder;
}

}  // namespace

void fuzzRequire(bool condition, const char* target, const std::string& message) {
  if (condition) return;
  std::fprintf(stderr, "fuzz target %s: %s\n", target, message.c_str());
  std::fflush(stderr);
  // abort skips exit handlers, so the folder with the files of the failing input stays on disk.
  std::abort();
}

void fuzzNote(const char* target, const std::string& answer) {
  static const bool verbose = std::getenv("MICROANON_FUZZ_VERBOSE") != nullptr;
  if (verbose)
    std::fprintf(stderr, "%s: %s%s", target, answer.c_str(), answer.empty() || answer.back() != '\n' ? "\n" : "");
}

const std::string& fuzzFolder() { return ensureScratchFolder(); }

std::string fuzzFile(const std::string& name, std::string_view bytes) {
  const std::string path = ensureScratchFolder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror("microanon fuzz: fopen");
    std::abort();
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::perror("microanon fuzz: fwrite");
    std::abort();
  }
  // Buffered bytes may reach the disk only here, so a failed close means an incomplete file.
  if (std::fclose(f) != 0) {
    std::perror("microanon fuzz: fclose");
    std::abort();
  }
  return path;
}

// The pieces are views into data, not copies, and are valid only as long as it is.
fuzzInput splitFuzzInput(const uint8_t* data, size_t size, size_t parts) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  fuzzInput in;
  const size_t lineEnd = all.find('\n');
  in.parameterLine = all.substr(0, lineEnd);
  // Without the npos test, lineEnd + 1 would wrap to 0 and the whole input would be used again as
  // the rest.
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : all.substr(lineEnd + 1);
  for (size_t p = 0; p < parts; ++p) {
    // The last piece is not cut and keeps its NUL bytes: with parts = 2, a rest of "ab", NUL, "c",
    // NUL, "d" gives "ab" and then "c", NUL, "d".
    if (p + 1 == parts) {
      in.parts.push_back(rest);
      break;
    }
    const size_t cut = rest.find('\0');
    in.parts.push_back(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  return in;
}

bool parseIntegers(std::string_view line, std::vector<int>& out) {
  out.clear();
  // strtol needs a terminated string, which a view does not promise.
  std::string text(line);
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p >= end) break;
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(p, &stop, 10);
    if (stop == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    if (stop < end && *stop != ' ' && *stop != '\t' && *stop != '\r') return false;
    out.push_back(static_cast<int>(v));
    p = stop;
  }
  return true;
}

bool isMessageOfLines(const std::string& message, int lines) {
  if (message.empty() || message.back() != '\n') return false;
  int count = 0;
  for (char c : message)
    if (c == '\n') ++count;
  return count == lines;
}
