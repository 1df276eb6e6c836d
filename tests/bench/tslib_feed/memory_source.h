// A raw source module for the touch-screen filter library that reads samples
// from memory instead of a device, so its filter chain can be timed on the
// same stream as our pipeline, in the same process.
//
// The library loads it by name from its plug-in folder (a "module_raw" line
// of its configuration); the benchmark links the same shared object, so both
// see one feed.
#pragma once

#include <cstddef>

struct ts_sample;

extern "C" {
// Samples the source hands out, in order, starting again at the first after
// the last. The array must outlive every read.
void TavimoTsFeed(const ts_sample *samples, std::size_t count);
// Samples handed out since the last TavimoTsFeed.
std::size_t TavimoTsConsumed();
}
