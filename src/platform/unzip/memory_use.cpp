/*
 * Tunes glibc's malloc for the whole process through mallopt.
 */
#include "platform/memory_use.hpp"

#include <malloc.h>

namespace vellum::platform {

void TuneMemoryForWorkers() {
  constexpr int kLargeBlockBytes = 128 * 1024;
  constexpr int kArenas = 2;
  // Setting this at all also stops glibc adjusting the threshold itself.
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  mallopt(M_ARENA_MAX, kArenas);
}

void GiveLargeBlocksBack() {
  constexpr int kLargeBlockBytes = 256 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

}  // namespace vellum::platform
