// Stands in for what the shell uses of other layers and that is not built
// yet. Each goes away when the real definition lands (the two then clash at
// link time). Nothing stands in here at present.
#include "app/stand_ins.h"
