#include <cstdio>

int main() {
  std::fputs("lakereport-batch: not built yet\n", stderr);
  return 2;
}
