/* The bare floor a visit is measured against: a C program that prints one
   line through C stdio, loading nothing but libc. */
#include <stdio.h>

int main(void) {
  puts("Torval III");
  return 0;
}
