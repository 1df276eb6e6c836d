// Readers of the IR frame design files of the configuration folder:
// commpcb.dat (common PCBs) and pcbdesign.dat (frame designs). Both fill the
// design catalogues once at start-up, before any board is scanned.
#pragma once

// Groups "1".."50" of commpcb.dat into g_astCommPcb.
void ReadCommPcbDat();

// Groups "1".."100" of pcbdesign.dat into g_cPcbDesign.
void ReadPcbDesignDat();
