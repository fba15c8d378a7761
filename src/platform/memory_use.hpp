// How the program's memory goes back to the system.
#pragma once

namespace vellum::platform {

// Makes every large block (from 128 KiB) a mapping of its own, given back
// to the system as soon as it is freed. The C library would otherwise
// raise that threshold as such blocks come and go, and keep what freed
// blocks held in each thread's arena: a search on many threads, each
// holding a listing for a moment, would keep the peak of every thread.
void GiveLargeBlocksBackAtOnce();

}  // namespace vellum::platform
