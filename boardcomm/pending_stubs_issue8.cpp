#include "boardcomm/pending_stubs_issue8.h"

#include <mutex>

namespace {

constexpr int kSlots = 8;

struct StubPool {
    std::mutex lock;
    CONNECTINFO record[kSlots] = {};
    bool used[kSlots] = {};
};

StubPool &Pool()
{
    static StubPool pool;
    return pool;
}

} // namespace

CONNECTINFO *PendingPool_SlotRecord(int seq)
{
    if (seq < 0 || seq >= kSlots)
        return nullptr;
    StubPool &p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    return p.used[seq] ? &p.record[seq] : nullptr;
}

int PendingPool_SlotOfComNo(int comNo)
{
    StubPool &p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    for (int i = 0; i < kSlots; ++i) {
        if (p.used[i] && p.record[i].comNo == comNo)
            return i;
    }
    return -1;
}

int PendingPool_ValidSeq(int n)
{
    StubPool &p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    for (int i = 0; i < kSlots; ++i) {
        if (p.used[i] && n-- == 0)
            return i;
    }
    return -1;
}

int PendingPool_UsedCount()
{
    StubPool &p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    int n = 0;
    for (bool u : p.used)
        n += u ? 1 : 0;
    return n;
}

void PendingPool_TestPut(int seq, const CONNECTINFO &record)
{
    if (seq < 0 || seq >= kSlots)
        return;
    StubPool &p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    p.record[seq] = record;
    p.used[seq] = true;
}

void PendingPool_TestFree(int seq)
{
    if (seq < 0 || seq >= kSlots)
        return;
    StubPool &p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    p.record[seq] = CONNECTINFO{};
    p.used[seq] = false;
}

__attribute__((weak)) float g_fTransforParam[8] = {};
