#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The fuzz targets: one per reader of outside input. Each takes one input of
// arbitrary bytes and returns 0 (libFuzzer's convention); an input that breaks
// a promise of the reader aborts the process. The layout of an input, for the
// seeds and for reproducing a report by hand:
//   config      conf.txt as it stands
//   data        "noOfTuple noOfAttr" on the first line, then the domain file,
//               a NUL byte, the data file
//   gen         the domain sizes on the first line, then the generalization file
//   senset      the number of sensitive codes on the first line, then the
//               sensitive-set file
//   study       a study file (TOML) as it stands
//   import-table      the import's options on the first line (words: qid=A,B
//               sensitive=S, and optionally columns=A,B,.. delimiter=C|tab
//               comment=T strip=T skip=N sample=N group=L keep-missing
//               all-leaves codebook extend), then the table, and after NUL
//               bytes the codebook (with codebook or extend) and one hierarchy
//               file per chosen column in the order qids, sensitive
//   import-hierarchy  the delimiter on the first line (empty: detected), then
//               the hierarchy file
//   import-codebook   the codebook as it stands
// The import targets exist when the import tool is built.
int fuzzConfig(const uint8_t* data, size_t size);
int fuzzStudy(const uint8_t* data, size_t size);
int fuzzData(const uint8_t* data, size_t size);
int fuzzGen(const uint8_t* data, size_t size);
int fuzzSenSet(const uint8_t* data, size_t size);
int fuzzImportTable(const uint8_t* data, size_t size);
int fuzzImportHierarchy(const uint8_t* data, size_t size);
int fuzzImportCodebook(const uint8_t* data, size_t size);

struct fuzzTarget {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

// Every target by name, in the order scripts/fuzz runs them.
const std::vector<fuzzTarget>& fuzzTargets();
