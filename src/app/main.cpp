#include <cstdio>
#include <cstring>

#include "app/find_command.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "find") == 0) {
    return vellum::app::RunFindCommand({argv + 2, argv + argc});
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vellumtracker %s\n", VELLUM_VERSION);
    return 0;
  }
  return 0;
}
