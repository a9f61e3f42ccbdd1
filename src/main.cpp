#include "setup/entry.h"

int main() { return entry_main(); }
