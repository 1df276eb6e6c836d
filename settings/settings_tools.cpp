/*
 * Registers one maker per settings tool kind with SetToolMaker; each call of a maker builds a new,
 * parentless dialog of its kind, returned as a QWidget.
 */
#include "settings/settings_tools.h"

#include "app/tool_opener.h"
#include "settings/set_ap.h"
#include "settings/set_cap_sensitivity.h"
#include "settings/set_config_detail.h"
#include "settings/set_projector.h"
#include "settings/set_wireless_dlg.h"

void SettingsTools_Install()
{
    SetToolMaker(ToolKind::SetConfig, []() -> QWidget * { return new SetConfigDetail(nullptr); });
    SetToolMaker(ToolKind::SetProjector, []() -> QWidget * { return new SetProjector(nullptr); });
    SetToolMaker(ToolKind::SetAP, []() -> QWidget * { return new SetAP(nullptr); });
    SetToolMaker(ToolKind::SetWireless, []() -> QWidget * { return new SetWirelessDlg(nullptr); });
    SetToolMaker(ToolKind::CapSensitivity, []() -> QWidget * { return new SetCapSensitivity(nullptr); });
}
