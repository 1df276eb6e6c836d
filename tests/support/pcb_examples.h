// Shared pieces of the PCB design tests: the example frame the tests work
// through and a text dump of a computed design for golden comparisons.
#pragma once

#include <memory>
#include <string>

#include "touch/irengine/pcb_types.h"

namespace pcbtest {

// Common PCB of the example: interval 8.0, 2 receivers, 6 senders.
constexpr const char *kExamplePcb = "EX8x2x6";

// Registers the example common PCB in g_astCommPcb.
void RegisterExamplePcb();

// The example design: 200 x 120, offsets 10, the example PCB, failedlen 0,
// algmethod 0, pcblenlimit 470, scan sides 0..3 in list order.
std::unique_ptr<PCBDESIGNINFO> ExampleDesign(int pcbmode, int pcbflag, int scandir = 0);

// Every computed field within the design's counts, one item per line.
std::string DumpDesign(const PCBDESIGNINFO &d);

} // namespace pcbtest
