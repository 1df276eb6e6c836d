/*
 * Registers one maker per tool kind with SetToolMaker. Each maker builds its page or dialog with
 * no parent, so a window is created only when its maker is called.
 */
#include "tools/page_tools.h"

#include "app/tool_opener.h"
#include "tools/hotkey_test.h"
#include "tools/linear_test.h"
#include "tools/pkt_loss_test.h"
#include "tools/simulate_hotkey.h"

void PageTools_Install()
{
    SetToolMaker(ToolKind::LinearTest, []() -> QWidget * { return new LinearTest(nullptr); });
    SetToolMaker(ToolKind::HotKeyTest, []() -> QWidget * { return new HotKeyTest(nullptr); });
    SetToolMaker(ToolKind::SimulateHotkey, []() -> QWidget * { return new SimulateHotkey(nullptr); });
    SetToolMaker(ToolKind::PktLossTest, []() -> QWidget * { return new PktLossTestDlg(nullptr); });
}
