#pragma once

// The one source of random numbers of a run. Every draw of the system goes
// through randomNext(), which takes the next value of the C library's rand()
// (never seeded, so a run is repeatable on one platform). Keeping every draw
// here makes the order of draws visible and lets tests count or replace them.

// Next value of the run's sequence (0 ... RAND_MAX).
int randomNext();

// Number of draws taken so far in this process.
long randomDrawCount();

// Test hook: replace the source (nullptr restores rand()). The draw count
// keeps counting across a replacement.
using randomSource = int (*)();
void randomSetSource(randomSource source);
