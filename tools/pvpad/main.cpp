#include <cstdio>
int main() { std::puts("pvpad"); return 0; }
