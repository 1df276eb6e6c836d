/*
 * Turns the EM and IR readings of one pen contact into one mean point per sensor, and four such
 * pairs into the EM-to-IR map. CompositeSampler keeps one Run per sensor with its sums, running
 * mean and jump reference. A reading counts only when it is far enough from the last accepted
 * target, comes after the settling readings, and falls inside the window around the run's mean. A
 * pair is handed out once both runs hold enough samples. SaveCompositeCalibrateParm and
 * ComputeCompositeMap then publish the four pairs and the eight map coefficients in globals.
 */
#include "app/composite_sampler.h"

#include <algorithm>
#include <cstdlib>

#include "boardcomm/hid_flash_info.h" // g_fTransforParam
#include "foundation/debug_log.h"
#include "touch/cal_mapping.h"

double g_dTransforParam[8] = {};
CALPOINT g_pEmCalibratePoints[COMPOSITE_TARGETS] = {};
CALPOINT g_pIrCalibratePoints[COMPOSITE_TARGETS] = {};

namespace {

const char *const kFn = "ComplexBrdCalibrate::OnWBClicked";
// Per-sensor counts of readings that passed the jump test. They live at file scope, so every
// sampler shares them, and they are reset only by resetSettle.
int g_nSettle[2] = {0, 0};

} // namespace

int CompositeSampler::settled(Sensor s)
{
    return g_nSettle[s];
}

void CompositeSampler::resetSettle()
{
    g_nSettle[IR] = g_nSettle[EM] = 0;
}

void CompositeSampler::restart()
{
    for (Run &r : m_run) {
        r.clear();
        r.effX = r.effY = 0;
        // CAL_JUMP_START on both axes puts the reference far from any screen point, so the first
        // target's readings pass the jump test.
        r.ref = {CAL_JUMP_START, CAL_JUMP_START};
    }
}

void CompositeSampler::setReferences(CALPOINT em, CALPOINT ir)
{
    m_run[EM].ref = em;
    m_run[IR].ref = ir;
}

bool CompositeSampler::sample(int kind, int x, int y, const CalLimits &limits, CALPOINT *em, CALPOINT *ir)
{
    // kind doubles as the index into m_run, so any other value is dropped.
    if (kind != EM && kind != IR)
        return false;
    const bool isEm = kind == EM;
    const char *name = isEm ? "Em" : "Ir";
    Run &r = m_run[kind];
    // A preX of 0 marks a run with no sample yet: the reading starts a new run and the window is
    // first centred on that reading.
    if (r.preX == 0) {
        r.preX = r.effX = x;
        r.preY = r.effY = y;
        r.sumX = r.sumY = 0;
        r.count = 0;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE, "ComplexBrdCalibrate::OnWBClicked1(m_n%sPreX=%d, m_n%sPreY=%d)!!!!",
                  name, r.preX, name, r.preY);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE,
                  "ComplexBrdCalibrate::OnWBClicked1(n%sX=%d, n%sY=%d, m_n%sEffectivePoints=%d)!!!!", name, x, name, y,
                  name, r.count);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE, "ComplexBrdCalibrate::OnWBClicked1(m_n%sOldX=%d, m_n%sOldY=%d)!!!!",
                  name, r.ref.x, name, r.ref.y);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE,
                  "ComplexBrdCalibrate::OnWBClicked1(m_n%sEffectiveX=%d, m_n%sEffectiveY=%d, "
                  "CalibrateOffset=%d,CalibrateJump=%d)!!!!",
                  name, r.effX, name, r.effY, limits.offset, limits.jump);
    bool used = false;
    // The distance is the sum of both axes. With the reference at (100,100) and jump 40, a reading
    // at (120,115) is 35 away and counts as still on the last target; only preX and preY follow
    // it.
    if (r.preX != 0 && r.preY != 0 &&
        std::llabs(static_cast<long long>(y) - r.ref.y) + std::llabs(static_cast<long long>(x) - r.ref.x) <
            limits.jump) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL,
                      isEm ? "zmv:Em still click on the last position will Return"
                           : "zmv:IR still click on the last position will Return");
        r.preX = x;
        r.preY = y;
    } else if (++g_nSettle[kind] >= (isEm ? COMPOSITE_EM_SETTLE : COMPOSITE_IR_SETTLE)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE,
                      "ComplexBrdCalibrate::OnWBClicked222(n%sX=%d,m_n%sEffectiveX=%d) (n%sY=%d, m_n%sEffectiveY=%d)"
                      "(CalibrateOffset=%d)!!!!",
                      name, x, name, r.effX, name, y, name, r.effY, limits.offset);
        // A reading that lands offset or more away on either axis throws the run away, and a new
        // run then starts.
        if (std::llabs(static_cast<long long>(x) - r.effX) >= limits.offset ||
            std::llabs(static_cast<long long>(y) - r.effY) >= limits.offset) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL,
                          isEm ? "zmv:----------Em click on invalid area" : "zmv:----------IR click on invalid area");
            r.clear();
        } else {
            r.sumX += x;
            r.sumY += y;
            ++r.count;
            r.preX = x;
            r.preY = y;
            // Means come from 64-bit sums and are truncated: readings of 500 and 503 give 501.
            r.effX = static_cast<int>(r.sumX / r.count);
            r.effY = static_cast<int>(r.sumY / r.count);
            used = true;
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE,
                          "ComplexBrdCalibrate::OnWBClicked3333(m_n%sEffectivePoints=%d,CalibratePoints=%d)!!!!", name,
                          r.count, limits.points);
        }
    }
    // A board that asks for no samples still needs one of each sensor: a
    // pair needs two means.
    const int need = std::max(limits.points, 1);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE, "  EmEffectivePoints == %d, EmPointsNeed == %d", m_run[EM].count,
                  need);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE, "  IrEffectivePoints == %d, IrPointsNeed == %d", m_run[IR].count,
                  need);
    // Only a reading that was just added can complete the pair, and both sensors must reach the
    // count; a sensor that is ahead keeps adding samples until the other catches up.
    if (!used || m_run[EM].count < need || m_run[IR].count < need)
        return false;
    if (em)
        *em = {m_run[EM].effX, m_run[EM].effY};
    if (ir)
        *ir = {m_run[IR].effX, m_run[IR].effY};
    // Both runs are cleared and the settle counts reset, so the next target starts from zero for
    // each sensor.
    m_run[EM].clear();
    m_run[IR].clear();
    resetSettle();
    return true;
}

void SaveCompositeCalibrateParm(int count, const CALPOINT *em, const CALPOINT *ir)
{
    const char *fn = "ComplexBrdCalibrate::SaveCalibrateParm";
    // Copies at most COMPOSITE_TARGETS pairs, and nothing when either array is null.
    for (int i = 0; em && ir && i < count && i < COMPOSITE_TARGETS; ++i) {
        g_pEmCalibratePoints[i] = em[i];
        g_pIrCalibratePoints[i] = ir[i];
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "g_pEmCalibratePoints[%d].x == %d", i, em[i].x);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "g_pEmCalibratePoints[%d].y == %d", i, em[i].y);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "g_pIrCalibratePoints[%d].x == %d", i, ir[i].x);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "g_pIrCalibratePoints[%d].y == %d", i, ir[i].y);
    }
}

int ComputeCompositeMap(const CALPOINT em[COMPOSITE_TARGETS], const CALPOINT ir[COMPOSITE_TARGETS])
{
    const char *fn = "ComplexBrdCalibrate::GotoNextPoint";
    double c[8] = {};
    // The coefficients are computed into a local array, so a failure leaves both global sets as
    // they were.
    if (Pub_CalcTransforParam(em, ir, c) != 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  the EM points admit no map, the rates stay as they were");
        return -1;
    }
    for (int i = 0; i < 8; ++i) {
        g_dTransforParam[i] = c[i];
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "g_dTransforParam[%d] == %.32f", i, c[i]);
    }
    // g_fTransforParam is filled with the same values, rounded to float.
    for (int i = 0; i < 8; ++i) {
        g_fTransforParam[i] = static_cast<float>(c[i]);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "g_fTransforParam[%d] == %.32f", i,
                      static_cast<double>(g_fTransforParam[i]));
    }
    return 0;
}
