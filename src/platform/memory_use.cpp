/*
 * Pins glibc's mmap threshold at 131072 bytes, which disables its automatic adjustment.
 */
#include "platform/memory_use.hpp"

#include <malloc.h>

namespace vellum::platform {

void GiveLargeBlocksBackAtOnce() {
  constexpr int kLargeBlockBytes = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

}  // namespace vellum::platform
