#pragma once

// The program: parses the command-line options, reads conf.txt, the data, domain and generalization files,
// computes coverage, checks what the selected mode needs and runs its driver.
// Returns the exit status (0, or 1 when a mode is not available or the
// command line is wrong).
int entry_main(int argc, const char* const* argv);
