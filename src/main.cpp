/*
 * Hands the command line to entry_main, whose result becomes the exit status.
 */
#include "modes/entry.h"

int main(int argc, char** argv) { return entry_main(argc, argv); }
