// microanon-decode: a table the harness published, back to the labels of the
// codebook of the import that coded its input.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "codebook.h"
#include "decoder.h"

namespace {
const char* kUsage =
    "usage: microanon-decode --codebook FILE --table FILE [--out FILE]\n"
    "  --codebook FILE  codebook.csv written by microanon-import\n"
    "  --table FILE     a published table (outputFile of conf.txt or its sensitive table)\n"
    "  --out FILE       where the labelled table goes (default: standard output)\n";

int fail(const std::string& message) {
  std::cerr << "microanon-decode: " << message << "\n";
  return 1;
}
}  // namespace

// The whole table is decoded in memory before any output is opened, so a bad option, codebook or
// row returns 1 without writing a result.
int main(int argc, char** argv) {
  std::string codebookPath, tablePath, outPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    // Only the first '=' splits, so --out=a=b gives the value a=b. Without one, the next argument
    // is taken as the value whatever it looks like, even --help.
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return fail("option " + arg + " needs a value\n" + kUsage);
    }
    if (arg == "--codebook")
      codebookPath = value;
    else if (arg == "--table")
      tablePath = value;
    else if (arg == "--out")
      outPath = value;
    else
      return fail("unknown option " + arg + "\n" + kUsage);
  }
  // An option given with an empty value, as in --table=, counts as missing.
  if (codebookPath.empty() || tablePath.empty())
    return fail(std::string("--codebook and --table are required\n") + kUsage);

  codebook book;
  std::string error;
  if (!readCodebook(codebookPath, book, error)) return fail(error);
  std::ifstream table(tablePath, std::ios::binary);
  if (!table) return fail(tablePath + ": cannot be opened");
  std::ostringstream decoded;
  if (!decodeTable(book, table, tablePath, decoded, error)) return fail(error);

  if (outPath.empty()) {
    std::cout << decoded.str();
    return std::cout.flush() ? 0 : fail("standard output cannot be written");
  }
  // Under a temporary name, renamed when complete: no partial result.
  const std::string temporary = outPath + ".partial";
  {
    // The inner block closes the file before the rename. A failed open needs no check of its own:
    // the write and flush then fail too, and the test of flush catches it.
    std::ofstream out(temporary, std::ios::binary);
    out << decoded.str();
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return fail(outPath + ": cannot be written");
    }
  }
  // The temporary name lies in the same directory as the target; on POSIX the rename replaces an
  // existing file in one step.
  if (std::rename(temporary.c_str(), outPath.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail(outPath + ": cannot be written");
  }
  return 0;
}
