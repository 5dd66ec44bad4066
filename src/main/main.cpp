#include <cstdio>

int main() {
  std::fputs("failed to build Norvik: the window shell is not available in this build\n", stderr);
  return 101;
}
