// commpcb.dat and pcbdesign.dat as the configuration folder holds them, read
// into the catalogues and every design computed through GetParam. The input
// is the two files one after the other: the first two bytes give the length
// of commpcb.dat.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "foundation/folders.h"
#include "foundation/note_cfg.h"
#include "fuzz_support.h"
#include "touch/irengine/common_pcb.h"
#include "touch/irengine/pcb_dat.h"
#include "touch/irengine/pcb_design.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", tavimo::fuzz::ScratchDir().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavimo::fuzz::Bytes in(data, size);
    const size_t commLen = static_cast<size_t>(in.u16());
    size_t got = 0;
    const uint8_t *comm = in.take(commLen, &got);
    tavimo::fuzz::WriteScratch("commpcb.dat", comm, got);
    const uint8_t *design = in.take(in.left(), &got);
    const std::string designPath = tavimo::fuzz::WriteScratch("pcbdesign.dat", design, got);

    // Fresh catalogues for every input, as at program start.
    g_astCommPcb = CCommonPcb();
    g_cPcbDesign.~CPCBDesign();
    new (&g_cPcbDesign) CPCBDesign();

    ReadCommPcbDat();
    ReadPcbDesignDat();
    const NoteCfgFile file(designPath.c_str());
    auto out = std::make_unique<PCBDESIGNINFO>();
    for (int n = 1; n <= 100; ++n) {
        char key[16];
        snprintf(key, sizeof key, "%d/name", n);
        const QString name = file.string(key);
        if (!name.isEmpty())
            g_cPcbDesign.GetParam(name.toLocal8Bit().constData(), out.get());
    }
    return 0;
}
