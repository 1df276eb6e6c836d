// Stand-ins for functions of the configuration store that are not built yet.
#include "foundation/about_info.h"
#include "foundation/model_tables.h"

// Stands in for the copy of about.dat into the log.
void AboutDatToLog() {}

// Stands in for the loader of ir_usb.dat.
int ReadIRUSBDat()
{
    return 0;
}

// Stands in for the loader of multi_ir.dat.
int ReadMultiIRDat()
{
    return 0;
}
