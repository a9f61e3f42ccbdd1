#include <cstdio>
int main() { std::printf("microanon-import is not built yet.\n"); return 2; }
