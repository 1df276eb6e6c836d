// Stand-ins for functions of the configuration store that are not built yet.
// The real definition clashes with its stand-in at link time: delete the
// stand-in when it lands.
#include "foundation/debug_log.h"
#include "foundation/model_tables.h"

// Stands in for the loader of multi_ir.dat.
int ReadMultiIRDat()
{
    NOT_SUPPORTED_YET(LOG_GUI);
    return 0;
}
