/*
 * Registers a maker that builds the frame test window with no parent.
 */
#include "tools/frame_test_tools.h"

#include "app/tool_opener.h"
#include "tools/multi_ir_test.h"

void FrameTestTools_Install()
{
    SetToolMaker(ToolKind::MultiIRTest, []() -> QWidget * { return new MultiIRTest(nullptr); });
}
