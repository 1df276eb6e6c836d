#include "settings/settings_tools.h"

#include "app/tool_opener.h"
#include "settings/set_config_detail.h"
#include "settings/set_projector.h"

void SettingsTools_Install()
{
    SetToolMaker(ToolKind::SetConfig, []() -> QWidget * { return new SetConfigDetail(nullptr); });
    SetToolMaker(ToolKind::SetProjector, []() -> QWidget * { return new SetProjector(nullptr); });
}
