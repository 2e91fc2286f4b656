#include <cstdio>
int main() { std::puts("kelvarino-cli"); return 0; }
