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
int fuzzConfig(const uint8_t* data, size_t size);
int fuzzData(const uint8_t* data, size_t size);
int fuzzGen(const uint8_t* data, size_t size);
int fuzzSenSet(const uint8_t* data, size_t size);

struct fuzzTarget {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

// Every target by name, in the order scripts/fuzz runs them.
const std::vector<fuzzTarget>& fuzzTargets();
