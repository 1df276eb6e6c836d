/*
 * Measures how well the IR engine locates touches on a synthetic 1000 x 600 frame, using one
 * IrEngineRig for four experiments in turn: a grid of single touches, a static noisy touch, pairs
 * at shrinking separations, and random layouts of 1 to 9 touches. Each placement is held for a few
 * rounds with Hold and filtered to contact reports with Contacts. Engine positions are mapped back
 * to millimetres, and empty rounds follow each placement before the next one starts. The jitter
 * step raises the frame's noise and restores it before the later steps. The results gather in
 * AccuracyFigures, which Text formats as a report.
 */
#include "support/ir_accuracy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace tavimo::test {

namespace {

// Frame size and touch radius are in mm; kHit is the distance within which a report counts as
// matching a touch.
constexpr double kW = 1000, kH = 600, kRadius = 5, kHit = 10;

SynthOptions Finger()
{
    // The noise level set here is the one the jitter step restores afterwards.
    SynthOptions o;
    o.softEdge = 2;
    o.noise = 2;
    o.seed = 11;
    return o;
}

ErrorStats Summarise(std::vector<double> errors, int samples)
{
    ErrorStats s;
    s.samples = samples;
    s.detected = static_cast<int>(errors.size());
    if (errors.empty())
        return s;
    std::sort(errors.begin(), errors.end());
    double sum = 0;
    for (double e : errors)
        sum += e;
    s.mean = sum / errors.size();
    // The index is floor(0.95 * (n - 1)): 21 sorted errors give index 19, the second largest, and
    // a single error gives index 0.
    s.p95 = errors[static_cast<size_t>(0.95 * (errors.size() - 1))];
    s.max = errors.back();
    return s;
}

// Rounds until the touches' reports are steady: 3 to confirm, 1 more.
std::vector<ACTPOINT> Hold(IrEngineRig &rig, const std::vector<SynthTouch> &touches)
{
    std::vector<ACTPOINT> out;
    for (int r = 0; r < 4; ++r)
        out = rig.Feed(touches);
    return out;
}

void Release(IrEngineRig &rig)
{
    // Empty rounds between placements keep one touch's reports out of the next measurement.
    for (int r = 0; r < 3; ++r)
        rig.Feed({});
}

std::vector<ACTPOINT> Contacts(const std::vector<ACTPOINT> &out)
{
    std::vector<ACTPOINT> c;
    for (const ACTPOINT &a : out)
        if (a.nState == ACT_CONTACT)
            c.push_back(a);
    return c;
}

} // namespace

AccuracyFigures MeasureAccuracy(int seq, double borderBand)
{
    AccuracyFigures f;
    IrEngineRig rig(seq, MakeFanFrame(kW, kH, 10, 40, 76), Finger());
    if (!rig.Start())
        return f;

    // Position error of one touch over a grid of the whole frame.
    std::vector<double> inner, outer;
    int innerN = 0, outerN = 0;
    // Steps of 23 from 7 give 44 columns (7..996) and 26 rows (7..582), 1144 placements; with the
    // default band of 60, interior means x in (60, 940) and y in (60, 540).
    for (double y = 7; y < kH; y += 23) {
        for (double x = 7; x < kW; x += 23) {
            const bool interior = x > borderBand && x < kW - borderBand && y > borderBand && y < kH - borderBand;
            (interior ? innerN : outerN)++;
            const std::vector<ACTPOINT> out = Contacts(Hold(rig, {{x, y, kRadius}}));
            if (out.size() == 1)
                (interior ? inner : outer).push_back(std::hypot(rig.DesignX(out[0].x) - x, rig.DesignY(out[0].y) - y));
            Release(rig);
        }
    }
    f.interior = Summarise(inner, innerN);
    f.border = Summarise(outer, outerN);

    // Jitter of a static touch: spread of 300 reports with noise.
    {
        // Noise rises to 6 for this step only and goes back to 2, the Finger value, before the
        // later steps.
        rig.frame.Options().noise = 6;
        std::vector<double> xs, ys;
        // Settling first means the 300 sampled rounds measure the steady spread, not the onset.
        Hold(rig, {{437, 283, kRadius}});
        for (int r = 0; r < 300; ++r)
            for (const ACTPOINT &a : Contacts(rig.Feed({{437, 283, kRadius}}))) {
                xs.push_back(rig.DesignX(a.x));
                ys.push_back(rig.DesignY(a.y));
            }
        Release(rig);
        rig.frame.Options().noise = 2;
        if (!xs.empty()) {
            double mx = 0, my = 0;
            for (size_t i = 0; i < xs.size(); ++i) {
                mx += xs[i];
                my += ys[i];
            }
            mx /= xs.size();
            my /= ys.size();
            double var = 0;
            for (size_t i = 0; i < xs.size(); ++i) {
                const double d = std::hypot(xs[i] - mx, ys[i] - my);
                var += d * d;
                f.jitterMax = std::max(f.jitterMax, d);
            }
            // jitterStd is the RMS distance of the reports from their mean position; every contact
            // of a round is sampled, so a split report would widen it.
            f.jitterStd = std::sqrt(var / xs.size());
        }
    }

    // Smallest separation at which two touches stay two, along x, y and
    // the diagonal, at a few places.
    {
        const SynthTouch places[] = {{300, 200, kRadius}, {620, 380, kRadius}, {480, 300, kRadius}};
        // 0.7071 approximates 1/sqrt(2), so the diagonal offset has length sep.
        const double dirs[][2] = {{1, 0}, {0, 1}, {0.7071, 0.7071}};
        // Separations 40, 38, ..., 4 are tried in order. The first one that fails any of the nine
        // pairs (three places times three directions) stops the search, so minSeparation is the
        // last value that held, and it stays 0 if 40 already fails.
        for (double sep = 40; sep >= 4; sep -= 2) {
            bool all = true;
            for (const SynthTouch &p : places)
                for (const auto &d : dirs) {
                    const SynthTouch q{p.x + sep * d[0], p.y + sep * d[1], kRadius};
                    all &= Contacts(Hold(rig, {p, q})).size() == 2;
                    Release(rig);
                }
            if (!all)
                break;
            f.minSeparation = sep;
        }
    }

    // Detection and ghosts for 1..9 touches in random layouts, at least
    // 80 mm apart and 40 mm from the edges.
    std::mt19937 rng(2026);
    for (int n = 1; n <= 9; ++n) {
        CountStats c;
        c.touches = n;
        c.layouts = 40;
        int hits = 0, ghosts = 0;
        for (int t = 0; t < c.layouts; ++t) {
            std::vector<SynthTouch> ts;
            // Rejection sampling: a candidate closer than 80 mm to a touch already kept is
            // discarded and drawn again.
            while (static_cast<int>(ts.size()) < n) {
                const SynthTouch q{std::uniform_real_distribution<double>(40, kW - 40)(rng),
                                   std::uniform_real_distribution<double>(40, kH - 40)(rng), kRadius};
                bool apart = true;
                for (const SynthTouch &o : ts)
                    apart &= std::hypot(o.x - q.x, o.y - q.y) >= 80;
                if (apart)
                    ts.push_back(q);
            }
            const std::vector<ACTPOINT> out = Contacts(Hold(rig, ts));
            for (const SynthTouch &q : ts) {
                bool hit = false;
                for (const ACTPOINT &a : out)
                    hit |= std::hypot(rig.DesignX(a.x) - q.x, rig.DesignY(a.y) - q.y) <= kHit;
                hits += hit;
            }
            for (const ACTPOINT &a : out) {
                bool real = false;
                for (const SynthTouch &q : ts)
                    real |= std::hypot(rig.DesignX(a.x) - q.x, rig.DesignY(a.y) - q.y) <= kHit;
                // A report farther than kHit from every touch counts as a ghost.
                ghosts += !real;
            }
            Release(rig);
        }
        // For example, 3 touches with 118 hits over 40 layouts give 118 / 120 = 0.983.
        c.detection = static_cast<double>(hits) / (n * c.layouts);
        c.ghostsPerLayout = static_cast<double>(ghosts) / c.layouts;
        f.counts.push_back(c);
    }
    return f;
}

std::string AccuracyFigures::Text() const
{
    char buf[4096];
    int n =
        std::snprintf(buf, sizeof buf,
                      "interior: %d/%d detected, error mean %.2f p95 %.2f max %.2f mm\n"
                      "border:   %d/%d detected, error mean %.2f p95 %.2f max %.2f mm\n"
                      "jitter of a static touch: std %.3f max %.3f mm\n"
                      "smallest separation two touches stay two at: %.0f mm\n",
                      interior.detected, interior.samples, interior.mean, interior.p95, interior.max, border.detected,
                      border.samples, border.mean, border.p95, border.max, jitterStd, jitterMax, minSeparation);
    // Each line is written at offset n, right after the previous text, and n grows by the
    // characters written.
    for (const CountStats &c : counts)
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n),
                           "%d touches: detection %.3f, ghosts per layout %.3f (%d layouts)\n", c.touches, c.detection,
                           c.ghostsPerLayout, c.layouts);
    return buf;
}

} // namespace tavimo::test
