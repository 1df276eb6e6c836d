// What the pointer pipeline needs back from board communication. Board
// communication sits above the pipeline and calls down into it (a board
// connects, reports, leaves); the few answers and requests that go the other
// way pass through these hooks, which board communication installs at
// start-up. Until then each hook answers as if no board of its kind had been
// seen, so the pipeline runs on its own (tests, tools without boards).
#pragma once

struct BoardHooks {
    // Which half of the composite EM+IR board still works: 0 the IR half
    // only, 1 the EM half only, anything else both or none.
    int (*emirBoardVariant)() = nullptr;
    // Asks the IR HID boards to take pen state 0 or 1.
    void (*switchIRPenStatus)(int status) = nullptr;
    // A board has left the pool: board communication looks after what the
    // board was reached through (the wireless dongle).
    void (*boardLeft)(int comNo) = nullptr;
};

// Replaces every hook at once; a null member goes back to the default.
void Pub_InstallBoardHooks(const BoardHooks &hooks);
BoardHooks Pub_InstalledBoardHooks();

// The hooks as the pipeline calls them.
int Pub_EMIRBoardVariant(); // -1 without a hook
void Pub_SwitchIRPenStatus(int status);
void Pub_BoardLeft(int comNo);
