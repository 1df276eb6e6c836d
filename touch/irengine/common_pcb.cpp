/*
 * Keeps a catalogue of named PCB records beside one current record. SetPcb and AddPcb copy the
 * current record in under a name, GetPcb copies a stored one out, and SetCurPcb and CalcPcb fill
 * in the current record's group size, length and positions. CalcPcb reads g_nPcbMode, so the mode
 * must be set before it runs. GetCurPcb hands the current record out only after CalcPcb has
 * accepted it.
 */
#include "touch/irengine/common_pcb.h"

#include <cstring>

int g_nPcbMode = 0;
CCommonPcb g_astCommPcb;

bool PcbNameStorable(const char *name)
{
    if (name == nullptr)
        return false;
    // strnlen stops at PCB_NAME_LEN, so an unterminated buffer is never read past a slot; the
    // length must also leave room for the terminator.
    const size_t len = strnlen(name, PCB_NAME_LEN);
    return len > 0 && len < PCB_NAME_LEN;
}

bool PcbNameEquals(const char *stored, const char *name)
{
    if (name == nullptr)
        return false;
    const size_t len = strnlen(name, PCB_NAME_LEN);
    // A name as long as a slot or longer was never stored.
    if (len >= PCB_NAME_LEN)
        return false;
    // Lengths are compared first, so a stored prefix of the name does not match: "AB" never equals
    // a stored "ABC".
    return strnlen(stored, PCB_NAME_LEN) == len && memcmp(stored, name, len) == 0;
}

int CCommonPcb::FindName(const char *name) const
{
    for (int i = 0; i < m_nCount; ++i) {
        if (PcbNameEquals(m_aszName[i], name))
            return i;
    }
    return -1;
}

void CCommonPcb::SetPcb(const char *name, double interval, int rcvnum, int sndnum)
{
    m_stCur.interval = interval;
    m_stCur.rcvnum = rcvnum;
    m_stCur.sndnum = sndnum;
    m_stCur.rcvPitch = 5.0;
    AddPcb(name);
}

void CCommonPcb::AddPcb(const char *name)
{
    if (!PcbNameStorable(name))
        return;
    const int found = FindName(name);
    if (found >= 0) {
        m_astPcb[found] = m_stCur;
        return;
    }
    if (m_nCount >= PCB_MAX_COMMON)
        return;
    m_astPcb[m_nCount] = m_stCur;
    // Zeroing the slot terminates the copied name; strlen stays inside the slot because
    // PcbNameStorable found a terminator within it.
    memset(m_aszName[m_nCount], 0, PCB_NAME_LEN);
    memcpy(m_aszName[m_nCount], name, strlen(name));
    ++m_nCount;
}

int CCommonPcb::GetPcb(const char *name, PCBINFO *out) const
{
    const int found = FindName(name);
    if (found < 0 || out == nullptr)
        return 0;
    *out = m_astPcb[found];
    return 1;
}

int CCommonPcb::SetCurPcb(const PCBINFO &pcb)
{
    // The guard lets a caller pass m_stCur itself.
    if (&pcb != &m_stCur)
        m_stCur = pcb;
    return CalcPcb();
}

int CCommonPcb::GetCurPcb(PCBINFO *out) const
{
    if (m_nValid != 1 || out == nullptr)
        return 0;
    *out = m_stCur;
    return 1;
}

int CCommonPcb::CalcPcb()
{
    m_nValid = 0;
    PCBINFO &pcb = m_stCur;
    const int c = pcb.rcvnum;
    const int d = pcb.sndnum;
    const double p = pcb.interval;
    const double f = pcb.rcvPitch;
    // The position arrays bound the counts a PCB may carry.
    if (!(p > 0.0) || c <= 0 || d <= 0 || d % c != 0 || c > PCB_MAX_RCV_PER_PCB || d > PCB_MAX_SND_PER_PCB)
        return 0;

    m_nValid = 1;
    const int s = d / c;
    pcb.sub = s;
    // With d 12, c 3, p 8 and f 5: s is 4, and len is 9 * 3 + 15 * 5 = 102.
    pcb.len = (d - c) * (p - f) + (d + c) * f;

    const double h = f / 2.0;
    if (g_nPcbMode == 0) {
        pcb.rcvPos[0] = h;
        pcb.rcvPos[1] = h + (s - 1) * p + 2 * f;
        for (int i = 2; i < c; ++i)
            pcb.rcvPos[i] = pcb.rcvPos[i - 1] + s * p + 2 * f;
        for (int i = 0; i < d; ++i)
            pcb.sndPos[i] = 3 * h + i * p + (i / s) * (2 * f - p);
    } else {
        pcb.rcvPos[0] = 3 * h;
        pcb.rcvPos[1] = 3 * h + (s - 2) * p + 2 * f;
        for (int i = 2; i < c; ++i)
            pcb.rcvPos[i] = pcb.rcvPos[i - 1] + (s - 1) * p + 2 * f;
        pcb.sndPos[0] = h;
        for (int i = 1; i < d; ++i)
            pcb.sndPos[i] = h + i * p + (i / s + 1) * (2 * f - p);
    }
    return 1;
}
