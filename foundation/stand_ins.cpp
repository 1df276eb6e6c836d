// Stand-ins for functions of the configuration store that are not built yet.
// The real definition clashes with its stand-in at link time: delete the
// stand-in when it lands.
#include <atomic>

#include "foundation/about_info.h"
#include "foundation/debug_log.h"
#include "foundation/model_tables.h"

namespace {

void SayOnce(std::atomic<bool> &said, const char *function)
{
    if (!said.load(std::memory_order_relaxed) && !said.exchange(true))
        WriteDebugLog(LOG_GUI, function, 3, "not supported yet");
}

} // namespace

// Stands in for the copy of about.dat into the log.
void AboutDatToLog()
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
}

// Stands in for the loader of ir_usb.dat.
int ReadIRUSBDat()
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
    return 0;
}

// Stands in for the loader of multi_ir.dat.
int ReadMultiIRDat()
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
    return 0;
}
