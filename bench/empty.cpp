// The iostream floor: a C++ program that prints one line through iostream,
// built with the same compiler and flags as torval (bench_empty_c is the bare floor).
#include <iostream>

int main() { std::cout << "Torval III\n"; }
