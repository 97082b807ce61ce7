// The floor a visit is measured against: a C++ program that prints one line,
// built with the same compiler, flags and library as torval.
#include <iostream>

int main() { std::cout << "Torval III\n"; }
