// The door's entry: start-up, then the main menu until the caller leaves.
#include "game/startup.h"

int main(int argc, char** argv) {
  init(argc, argv);
  main_menu();
  return 0;
}
