/*
 * Covers the thread registry. VOS_CreateThread stores a nonzero identifier in the caller's atomic,
 * and the new thread can already find its entry on its first look. VOS_DestroyThread raises that
 * entry's flag, and VOS_IsThreadExit gives 0 before the flag is raised, 1 after, and -1 when there
 * is no entry. An entry is freed either by VOS_UnregisterThread from the worker or by the body
 * returning, and either way the caller's atomic goes back to zero. Tests wait for that zero before
 * checking anything further.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/vos_thread.h"

namespace {

// Gives up after 5000 one-millisecond sleeps, so a thread that never ends fails the caller's next
// check instead of hanging the run. The function returns either way, which is why callers check
// the value afterwards.
void WaitUntilZero(const std::atomic<unsigned> &id)
{
    for (int i = 0; i < 5000 && id.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A worker that runs until its registry flag is raised, as the stop protocol wants.
struct PollingWorker {
    std::atomic<unsigned> id{0};
    // -2 is outside the values VOS_IsThreadExit returns, so the test can tell "not looked yet"
    // apart from a real answer.
    std::atomic<int> firstLook{-2};
    std::atomic<int> loops{0};

    static unsigned Run(void *arg)
    {
        auto *self = static_cast<PollingWorker *>(arg);
        // Read before the loop, so it shows whether the identifier and its entry existed by the
        // time the body started.
        self->firstLook = VOS_IsThreadExit(self->id.load());
        while (VOS_IsThreadExit(self->id.load()) == 0) {
            ++self->loops;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Frees the entry and clears id to zero, which is what WaitUntilZero watches for.
        VOS_UnregisterThread(&self->id);
        return 0;
    }
};

// A worker that blocks until released, holding its entry.
struct BlockedWorker {
    std::atomic<unsigned> id{0};
    std::atomic<bool> release{false};

    static unsigned Run(void *arg)
    {
        auto *self = static_cast<BlockedWorker *>(arg);
        // Never consults the registry, so VOS_DestroyThread alone does not end it; only release
        // does.
        while (!self->release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0; // returns without unregistering: the registry must free the entry itself
    }
};

TEST(ThreadRegistry, NullArgumentsAndIdentifierZero)
{
    std::atomic<unsigned> id{0};
    EXPECT_EQ(VOS_CreateThread(nullptr, &PollingWorker::Run, nullptr), -1);
    EXPECT_EQ(VOS_CreateThread(&id, nullptr, nullptr), -1);
    EXPECT_EQ(VOS_IsThreadExit(0), -1);
    EXPECT_EQ(VOS_DestroyThread(0), -1);
    // Called with an atomic that holds 0, this leaves the atomic at 0.
    VOS_UnregisterThread(&id); // nothing to do
    EXPECT_EQ(id.load(), 0u);
}

TEST(ThreadRegistry, ThreadFindsItsOwnEntryFirstThingAndStopsOnItsFlag)
{
    PollingWorker w;
    ASSERT_EQ(VOS_CreateThread(&w.id, &PollingWorker::Run, &w), 0);
    const unsigned id = w.id.load();
    ASSERT_NE(id, 0u);
    // Spin until Run has stored its first look, so the check below never reads the -2 start value.
    while (w.firstLook.load() == -2)
        std::this_thread::yield();
    EXPECT_EQ(w.firstLook.load(), 0) << "the entry must exist before the thread runs";

    EXPECT_EQ(VOS_DestroyThread(id), 0);
    WaitUntilZero(w.id);
    EXPECT_EQ(w.id.load(), 0u);
    // Once the worker has unregistered, the old identifier has no entry, so both the query and a
    // second destroy give -1.
    EXPECT_EQ(VOS_IsThreadExit(id), -1);
    EXPECT_EQ(VOS_DestroyThread(id), -1);
}

TEST(ThreadRegistry, FlagIsSeenByIsThreadExit)
{
    BlockedWorker w;
    ASSERT_EQ(VOS_CreateThread(&w.id, &BlockedWorker::Run, &w), 0);
    const unsigned id = w.id.load();
    EXPECT_EQ(VOS_IsThreadExit(id), 0);
    EXPECT_EQ(VOS_DestroyThread(id), 0);
    // The flag shows at once, even though this worker never looks at it.
    EXPECT_EQ(VOS_IsThreadExit(id), 1);
    w.release = true;
    WaitUntilZero(w.id);
}

TEST(ThreadRegistry, WorkerThatReturnsFreesItsEntry)
{
    const int before = VOS_RegisteredThreadCount();
    for (int i = 0; i < 3 * VOS_MAX_THREADS; ++i) { // far more than the table holds
        BlockedWorker w;
        w.release = true;
        // release is already set, so the body returns at once. Waiting for zero before the next
        // start keeps only one entry in use at a time, and if returning did not free entries, a
        // create would fail once the table filled.
        ASSERT_EQ(VOS_CreateThread(&w.id, &BlockedWorker::Run, &w), 0) << "start " << i;
        WaitUntilZero(w.id);
        ASSERT_EQ(w.id.load(), 0u);
    }
    EXPECT_EQ(VOS_RegisteredThreadCount(), before);
}

TEST(ThreadRegistry, FullTableStartsNoThread)
{
    std::vector<std::unique_ptr<BlockedWorker>> held;
    // Counts entries left by anything else, so the table ends exactly full.
    while (VOS_RegisteredThreadCount() < VOS_MAX_THREADS) {
        // Each worker lives on the heap so its address stays fixed while the vector grows, because
        // the running thread keeps that pointer.
        held.push_back(std::make_unique<BlockedWorker>());
        ASSERT_EQ(VOS_CreateThread(&held.back()->id, &BlockedWorker::Run, held.back().get()), 0);
    }
    std::atomic<int> ran{0};
    std::atomic<unsigned> extra{0};
    // No captures, so the lambda converts to the plain function pointer VOS_CreateThread takes.
    auto body = [](void *arg) -> unsigned {
        ++*static_cast<std::atomic<int> *>(arg);
        return 0;
    };
    EXPECT_EQ(VOS_CreateThread(&extra, body, &ran), -1);
    EXPECT_EQ(extra.load(), 0u);

    for (auto &w : held)
        w->release = true;
    for (auto &w : held)
        WaitUntilZero(w->id);
    // Checked only after every held worker has ended, so a thread that slipped through would have
    // had time to count.
    EXPECT_EQ(ran.load(), 0) << "a thread that cannot be registered must not run";
    EXPECT_EQ(VOS_RegisteredThreadCount(), 0);
}

TEST(ThreadRegistry, StopAndWaitEndsAPollingWorker)
{
    PollingWorker w;
    ASSERT_EQ(VOS_CreateThread(&w.id, &PollingWorker::Run, &w), 0);
    // True means the polling worker saw its flag and unregistered within the given bound.
    EXPECT_TRUE(VOS_StopAndWait(&w.id, 5000));
    EXPECT_EQ(w.id.load(), 0u);
}

} // namespace
