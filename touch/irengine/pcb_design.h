// The catalogue of IR frame designs and the computation of a design's
// geometry: where every sender and receiver sits, which senders each receiver
// is paired with, the sections between receivers and the scan-order maps.
#pragma once

#include <mutex>

#include "touch/irengine/pcb_types.h"

class CPCBDesign {
public:
    // All zero, like the engine's slot objects: the catalogue lies in
    // zero-filled storage and costs nothing until designs are read. The
    // default design becomes the current one when it is first needed.
    constexpr CPCBDesign() = default;

    // The design becomes the current one and is stored under the name.
    void AddDesign(const char *name, const PCBDESIGNINFO &design);
    // Stores a copy of the current design under the name (1 to 19
    // characters; the same name overwrites; a full catalogue keeps its entries).
    void SaveDesign(const char *name);
    // Makes the design current and computes it: 1 success, 0 failure.
    int Calculate(const PCBDESIGNINFO &design);
    // Computes the named design into out: 1, or 0 when the name is not stored
    // or the design cannot be computed (out is then untouched). Callers of
    // several threads are served one at a time.
    int GetParam(const char *name, PCBDESIGNINFO *out);
    // Computation of the current design, one per way round the frame.
    int CalculateParm();
    int CalculateParm1();
    // Scan-order maps of the current design.
    void Remap();

    int count() const { return m_nCount; }
    int valid() const { return m_nValid; }
    // The work area of the last computation (the default design before
    // any design was set).
    const PCBDESIGNINFO &current() const;

private:
    int FindName(const char *name) const;
    int CalculateCurrent();
    int Compute(int scandir);
    void UseDefaultIfUnset();

    int m_nCount = 0;
    int m_nValid = 0;
    bool m_bCurSet = false; // m_stCur holds a design (else the default applies)
    char m_aszName[PCB_MAX_DESIGNS][PCB_NAME_LEN]{};
    PCBDESIGNINFO m_stCur{};
    PCBDESIGNINFO m_astDesign[PCB_MAX_DESIGNS]{};
    std::mutex m_lock;
};

extern CPCBDesign g_cPcbDesign;
