// What a fuzz target does when a property it checks does not hold: name the
// property and where it is checked, then abort, so that libFuzzer keeps the
// input as a crash. Plain assert would vanish in a build with NDEBUG.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
