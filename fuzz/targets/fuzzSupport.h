#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the fuzz targets. A target takes one input of arbitrary
// bytes, hands it to a reader the way the harness or the import tool would,
// and checks what a successful read promises to later steps. A broken promise
// ends the process through fuzzRequire, which a fuzzing engine reports as a
// crash with its input, and which fails the replay test of the normal suite.

// Prints the message with the target's name to standard error and aborts
// unless the condition holds.
void fuzzRequire(bool condition, const char* target, const std::string& message);

// With MICROANON_FUZZ_VERBOSE set, prints how the reader answered an input
// (its rejection message, or "accepted") to standard error; for looking at
// single inputs by hand, e.g. the seeds.
void fuzzNote(const char* target, const std::string& answer);

// Writes the bytes to a file of the given name in a private temporary folder
// (created on first use, removed at exit) and returns its path. Readers that
// open files by name are fed this way, so that their opening path runs too.
std::string fuzzFile(const std::string& name, std::string_view bytes);
// That private folder (an absolute path).
const std::string& fuzzFolder();

// The input as text and its division into parts: the text up to the first
// line end (the parameter line), and the rest cut at NUL bytes into at most
// `parts` pieces (missing pieces are empty).
struct fuzzInput {
  std::string_view parameterLine;
  std::vector<std::string_view> parts;
};
fuzzInput splitFuzzInput(const uint8_t* data, size_t size, size_t parts);

// The white-space separated integers of a parameter line; false when a token
// is not an integer within the int range.
bool parseIntegers(std::string_view line, std::vector<int>& out);

// True when a message is one line (or `lines` lines) of text ending in a line
// end, as every reader promises for its error messages.
bool isMessageOfLines(const std::string& message, int lines);
