#include "touch/board_hooks.h"

#include <atomic>

namespace {

// Installed before the readers start and read by them: each hook is one
// atomic pointer, so a reader never sees half a table's worth of a member.
std::atomic<int (*)()> emirBoardVariantHook{nullptr};
std::atomic<void (*)(int)> switchIRPenStatusHook{nullptr};
std::atomic<void (*)(int)> boardLeftHook{nullptr};

} // namespace

void Pub_InstallBoardHooks(const BoardHooks &hooks)
{
    emirBoardVariantHook.store(hooks.emirBoardVariant, std::memory_order_release);
    switchIRPenStatusHook.store(hooks.switchIRPenStatus, std::memory_order_release);
    boardLeftHook.store(hooks.boardLeft, std::memory_order_release);
}

BoardHooks Pub_InstalledBoardHooks()
{
    BoardHooks hooks;
    hooks.emirBoardVariant = emirBoardVariantHook.load(std::memory_order_acquire);
    hooks.switchIRPenStatus = switchIRPenStatusHook.load(std::memory_order_acquire);
    hooks.boardLeft = boardLeftHook.load(std::memory_order_acquire);
    return hooks;
}

int Pub_EMIRBoardVariant()
{
    int (*hook)() = emirBoardVariantHook.load(std::memory_order_acquire);
    return hook ? hook() : -1;
}

void Pub_SwitchIRPenStatus(int status)
{
    if (void (*hook)(int) = switchIRPenStatusHook.load(std::memory_order_acquire))
        hook(status);
}

void Pub_BoardLeft(int comNo)
{
    if (void (*hook)(int) = boardLeftHook.load(std::memory_order_acquire))
        hook(comNo);
}
