/*
 * Walks a HID report descriptor item by item, keeping the global state (with its push/pop stack)
 * and the pending local usages in a ParseState. MainItem opens one Building record per top-level
 * collection and adds each input, output and feature item's bits to its report id. After the walk,
 * each record gets its longest report lengths. Any malformed item fails the whole parse, and
 * HidCollectionOfInputReport maps an incoming report id back to a parsed collection.
 */
#include "platform/hid_descriptor.h"

#include <algorithm>
#include <map>

namespace tavimo::platform {
namespace {

// Global item values persist across main items and collections until they are changed; reportId
// stays 0 (unnumbered) until a Report ID item sets it.
struct Globals {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Bits per report id of one kind within one top-level collection.
using BitsById = std::map<uint8_t, uint64_t>;

// A top-level collection in progress, with the bit totals it has gathered per report id.
struct Building {
    HidTopCollection top;
    BitsById in, out, feature;
};

void AddId(std::vector<uint8_t> *ids, uint8_t id)
{
    if (std::find(ids->begin(), ids->end(), id) == ids->end())
        ids->push_back(id);
}

int LongestBytes(const BitsById &bits)
{
    uint64_t longest = 0;
    for (const auto &e : bits)
        longest = std::max(longest, e.second);
    if (bits.empty())
        return 0;
    // Rounds bits up to bytes and adds one for the id byte; e.g. 63 items of 8 bits give 504 bits,
    // which is 63 bytes, 64 in all.
    const uint64_t bytes = (longest + 7) / 8 + 1;
    return bytes > 0x7fffffff ? 0x7fffffff : static_cast<int>(bytes);
}

} // namespace

namespace {

// What the items so far have built up.
struct ParseState {
    std::vector<Building> tops;
    std::vector<Globals> stack;
    Globals g;
    std::vector<uint32_t> usages; // local usages since the last main item
    int depth = 0;
};

// A main item: collections open and close, reports add their bits to the
// top collection they lie in. False for a descriptor that closes more than
// it opened.
bool MainItem(ParseState &st, int tag)
{
    Globals &g = st.g;
    switch (tag) {
    case 0xA: // collection
        // Only a collection at depth 0 starts a new top; a nested one just raises the depth.
        if (st.depth == 0) {
            Building b;
            const uint32_t u = st.usages.empty() ? 0 : st.usages.front();
            // A usage above 0xFFFF carries its own page in the high half; e.g. 0x000D0004 gives
            // page 0x0D and usage 0x04. Otherwise the current global page is used.
            b.top.usagePage = static_cast<uint16_t>(u > 0xFFFF ? u >> 16 : g.usagePage);
            b.top.usage = static_cast<uint16_t>(u & 0xFFFF);
            st.tops.push_back(b);
        }
        ++st.depth;
        break;
    case 0xC: // end collection
        if (st.depth == 0)
            return false;
        --st.depth;
        break;
    case 0x8: // input
    case 0x9: // output
    case 0xB: // feature
        if (st.depth > 0 && !st.tops.empty()) {
            Building &b = st.tops.back();
            const uint8_t id = static_cast<uint8_t>(g.reportId);
            const uint64_t bits = static_cast<uint64_t>(g.reportSize) * g.reportCount;
            BitsById &map = tag == 0x8 ? b.in : tag == 0x9 ? b.out : b.feature;
            // Several items with the same id in one collection add up to the length of one report.
            map[id] += bits;
            AddId(tag == 0x8 ? &b.top.inputIds : tag == 0x9 ? &b.top.outputIds : &b.top.featureIds, id);
        }
        break;
    default: break;
    }
    // Local usages last only until the next main item, whatever its kind.
    st.usages.clear();
    return true;
}

// A global item; false for a report id outside 1..255 or a pop without push.
bool GlobalItem(ParseState &st, int tag, uint32_t value)
{
    Globals &g = st.g;
    switch (tag) {
    case 0x0: g.usagePage = value; break;
    case 0x7: g.reportSize = value; break;
    case 0x8:
        if (value == 0 || value > 0xFF)
            return false; // report ids are 1..255
        g.reportId = value;
        break;
    case 0x9: g.reportCount = value; break;
    case 0xA: st.stack.push_back(g); break;
    case 0xB:
        if (st.stack.empty())
            return false;
        g = st.stack.back();
        st.stack.pop_back();
        break;
    default: break;
    }
    return true;
}

} // namespace

bool ParseHidDescriptor(const uint8_t *data, size_t len, std::vector<HidTopCollection> *out)
{
    if (!out)
        return false;
    out->clear();
    if (!data && len)
        return false;

    ParseState st;
    size_t i = 0;
    while (i < len) {
        const uint8_t prefix = data[i];
        if (prefix == 0xFE) { // long item: prefix, size, tag, data
            // The size and tag bytes must lie inside the buffer before the size is read.
            if (i + 2 >= len)
                return false;
            const size_t size = data[i + 1];
            if (i + 3 + size > len)
                return false;
            i += 3 + size;
            continue;
        }
        // The low two bits give 0, 1, 2 or (for 3) 4 data bytes, which are read little-endian
        // below.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > len)
            return false;
        uint32_t value = 0;
        for (size_t b = 0; b < size; ++b)
            value |= static_cast<uint32_t>(data[i + 1 + b]) << (8 * b);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        i += 1 + size;

        if (type == 0) { // main
            if (!MainItem(st, tag))
                return false;
        } else if (type == 1) { // global
            if (!GlobalItem(st, tag, value))
                return false;
        } else if (type == 2) { // local
            if (tag == 0x0)
                st.usages.push_back(size == 4 ? value : (st.g.usagePage << 16 | value) & 0xFFFFFFFF);
        }
    }
    if (st.depth != 0)
        return false;

    for (Building &b : st.tops) {
        b.top.inputBytes = LongestBytes(b.in);
        b.top.outputBytes = LongestBytes(b.out);
        b.top.featureBytes = LongestBytes(b.feature);
        out->push_back(b.top);
    }
    return true;
}

int HidCollectionOfInputReport(const std::vector<HidTopCollection> &collections, uint8_t reportId)
{
    for (size_t c = 0; c < collections.size(); ++c) {
        for (uint8_t id : collections[c].inputIds) {
            // Collections are searched in order, so an earlier collection with unnumbered input
            // reports claims every id.
            if (id == reportId || id == 0)
                return static_cast<int>(c);
        }
    }
    return -1;
}

} // namespace tavimo::platform
