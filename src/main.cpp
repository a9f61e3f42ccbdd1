#include "modes/entry.h"

int main() { return entry_main(); }
