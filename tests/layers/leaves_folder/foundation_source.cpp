// A foundation source as it would reach a touch header past the layer's
// include folder: the compiler finds "../touch/..." beside the file, so only
// the include check of the build refuses it. Never compiled.

#include "../touch/cursor_data.h"

int LayerProbeLeavesFolder(const CURSORDATA &c)
{
    return c.penID;
}
