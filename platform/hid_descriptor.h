// Report descriptor parsing: which top-level collections an interface has,
// which report ids belong to each, and how long the reports are. Pure
// functions over the descriptor bytes, which come from the device and are
// checked item by item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavimo::platform {

struct HidTopCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Report ids used by the collection's main items (0 = unnumbered reports).
    std::vector<uint8_t> inputIds;
    std::vector<uint8_t> outputIds;
    std::vector<uint8_t> featureIds;
    // Longest report of each kind in bytes, including the id byte (as the
    // platform counts it even for unnumbered reports); 0 when there is none.
    int inputBytes = 0;
    int outputBytes = 0;
    int featureBytes = 0;
};

// Parses a report descriptor. Returns false for a malformed descriptor (an
// item running past the end, unbalanced collections, a pop without push,
// a main item outside any collection is tolerated); out then holds nothing.
bool ParseHidDescriptor(const uint8_t *data, size_t len, std::vector<HidTopCollection> *out);

// The collection (0-based) whose input reports carry this report id, or -1.
// A collection with unnumbered input reports takes every report.
int HidCollectionOfInputReport(const std::vector<HidTopCollection> &collections, uint8_t reportId);

} // namespace tavimo::platform
