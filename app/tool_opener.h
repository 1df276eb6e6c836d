// One tool at a time: the tray's tool entries open their tool through
// OpenTool, which keeps the newest instance in the window's member.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/gui_globals.h"
#include "foundation/debug_log.h"

// Opens the tool `member` refers to, or a new one made by `make`.
// - The member's tool still on screen is raised, never opened a second time.
// - While another tool is open nothing is created: a tool made only to stay
//   hidden would linger with nobody to close it.
// - make() returning nullptr logs `nullLog` at level 3 under `slot`.
// Otherwise the open flag is set, then `beforeShow`, show, `afterShow`.
// The tool clears the open flag when it closes. Returns the tool shown or
// raised, nullptr when nothing was shown.
template <class Tool, class Make, class Before, class After>
Tool *OpenTool(QPointer<Tool> &member, const char *slot, const char *nullLog, Make make, Before beforeShow,
               After afterShow)
{
    if (member && member->isVisible()) {
        member->raise();
        member->activateWindow();
        return member.data();
    }
    if (g_gui_bToolDlgOpen.load() == 1)
        return nullptr;
    Tool *tool = make();
    if (!tool) {
        if (nullLog)
            WriteDebugLog(LOG_GUI, slot, LOG_LEVEL_NOTICE, "%s", nullLog);
        return nullptr;
    }
    if (member && member.data() != tool)
        member->deleteLater();
    member = tool;
    g_gui_bToolDlgOpen = 1;
    beforeShow(tool);
    tool->show();
    afterShow(tool);
    return tool;
}

template <class Tool, class Make>
Tool *OpenTool(QPointer<Tool> &member, const char *slot, const char *nullLog, Make make)
{
    auto none = [](Tool *) {};
    return OpenTool(member, slot, nullLog, make, none, none);
}

// Stops the whiteboard-application server, the scan and the reader threads
// when the pool holds a board; with no board the scan keeps running.
void DisconnectAllBrd();

// The tools the tray's generic openers show. Each is made by its maker; a
// tool that is not part of this build has none, and its opener logs its
// "... == NULL" line and shows nothing.
enum class ToolKind {
    SimulateHotkey,
    SetWireless,
    PktLossTest,
    SetConfig,
    SetAP,
    SetProjector,
    CapSensitivity,
    MultiIRTest,
    LightTest,
    LinearTest,
    HotKeyTest,
};
constexpr int TOOL_KIND_NUM = static_cast<int>(ToolKind::HotKeyTest) + 1;

struct ToolOpenerInfo {
    ToolKind kind;
    const char *slot;    // the MainWindow slot that opens it
    const char *nullLog; // logged at level 3 when the tool cannot be made
};
// One row per tool kind, in ToolKind order.
const ToolOpenerInfo &ToolOpenerFor(ToolKind kind);

using ToolMaker = std::function<QWidget *()>;
// Installs the maker of a tool (an empty maker: the tool is not available).
void SetToolMaker(ToolKind kind, ToolMaker maker);
// A new tool of this kind without parent, or nullptr.
QWidget *MakeTool(ToolKind kind);

// The main window reaches the tools' operations by name, so a tool is bound
// only by the operations it offers (public slots or Q_INVOKABLE):
// - MultiIRTest: SetStartBtnEnabled(bool), SetStartBtnFocus(),
//   StartCheckConnectTimer(int), SetSubTypeComboEnabled(bool);
// - PktLossTest: SetSavedConnectNum(int) (the allowed-connection count it
//   puts back when it closes), SetStartBtnEnabled(bool);
// - SetWireless: ShowInitialNodeInfo();
// - CapSensitivity: SaveSensivityValue(int) (the quit sequence stores the
//   board's flash value through it while the window exists);
// - LinearTest: DrawPoint(int boardType, int x, int y) (a raw point of the
//   board in linear-test status);
// - HotKeyTest: drawBackgroundImage(), drawAdjustPointImage(int comNo,
//   int boardType, TESTPOINTINFO), drawLeftKeyImage / drawRightKeyImage /
//   drawLevelKeyImage(int buttonNo, int posFlag, int offX, int offY,
//   int parm1, int parm2), drawLeftKeyImageUp(), drawRightKeyImageUp(),
//   drawLevelKeyImageUp(), drawPenUpImage().
// False (logged at level 3 under fn) when the tool is gone or does not offer
// the operation.
bool CallTool(QObject *tool, const char *fn, const char *method, QGenericArgument a0 = QGenericArgument(nullptr),
              QGenericArgument a1 = QGenericArgument(nullptr), QGenericArgument a2 = QGenericArgument(nullptr),
              QGenericArgument a3 = QGenericArgument(nullptr), QGenericArgument a4 = QGenericArgument(nullptr),
              QGenericArgument a5 = QGenericArgument(nullptr));

// The pool slot a test page works on: gui_seqNo when it names a connected
// board, otherwise the first connected board (gui_seqNo then follows it);
// -1 when no board is connected.
int ResolvePageSlot();
