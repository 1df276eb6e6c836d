// The catalogue of common PCBs, the building blocks of an IR frame's edges.
#pragma once

#include "touch/irengine/pcb_types.h"

// Layout mode of the design being computed: 0 each receiver group starts with
// its receiver, non-zero the receiver follows the group's first senders.
// Set by CPCBDesign::Calculate before every computation.
extern int g_nPcbMode;

class CCommonPcb {
public:
    // All zero: the catalogue needs no start-up work.
    constexpr CCommonPcb() = default;

    // Sets interval, counts and the 5.0 receiver pitch of the current record
    // and stores it under the name; computes nothing.
    void SetPcb(const char *name, double interval, int rcvnum, int sndnum);
    // Stores a copy of the current record under the name. Names of 1 to 19
    // characters; the same name overwrites; a full catalogue keeps its entries.
    void AddPcb(const char *name);
    // 1 and a copy of the stored record, 0 when the name is not stored.
    int GetPcb(const char *name, PCBINFO *out) const;
    // Makes the record current and computes it; CalcPcb's result.
    int SetCurPcb(const PCBINFO &pcb);
    // 1 and a copy of the current record, 0 when it was not computed.
    int GetCurPcb(PCBINFO *out) const;
    // Length, group size and positions of the current record; 1, or 0 when
    // its counts cannot make a PCB.
    int CalcPcb();

    int count() const { return m_nCount; }

private:
    int FindName(const char *name) const;

    int m_nCount = 0;
    int m_nValid = 0;
    PCBINFO m_stCur{};
    PCBINFO m_astPcb[PCB_MAX_COMMON]{};
    char m_aszName[PCB_MAX_COMMON][PCB_NAME_LEN]{};
};

extern CCommonPcb g_astCommPcb;

// Names of the catalogues: whole byte strings, case-sensitive; 1 to 19
// characters are storable.
bool PcbNameStorable(const char *name);
bool PcbNameEquals(const char *stored, const char *name);
