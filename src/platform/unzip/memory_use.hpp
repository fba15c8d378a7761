// How the program's memory goes back to the system.
#pragma once

namespace vellum::platform {

// For work spread over many threads, each holding large blocks for a
// moment: every large block (from 128 KiB) a mapping of its own, given back
// as soon as it is freed (the C library would otherwise raise that
// threshold as such blocks come and go and keep them), and the threads'
// small blocks in two arenas rather than one each (each arena keeps its own
// peak, and making one costs mappings that every core must hear of).
void TuneMemoryForWorkers();

}  // namespace vellum::platform
