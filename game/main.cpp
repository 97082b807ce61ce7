// The door's entry: start-up, then the main menu until the caller leaves.
// `torval --check` checks the game folder instead of starting a visit.
#include <cstring>
#include <iostream>

#include "game/check.h"
#include "game/startup.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--check") == 0) return run_check(std::cout);
  init(argc, argv);
  main_menu();
}
