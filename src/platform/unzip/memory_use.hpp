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

// For a few threads passing buffers of a megabyte or more (export-html's
// listings, entries and pages): the C library maps blocks of 128 KiB or
// more on their own and gives them back when freed, until the first is
// freed; then it raises that size to the freed one's and keeps the next ones
// in its heaps. A fixed 256 KiB keeps memory to the buffers held at a time.
// The arenas stay the library's own: capping them slows such threads down.
void GiveLargeBlocksBack();

}  // namespace vellum::platform
