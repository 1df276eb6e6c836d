// Whether a pen other than the reporting one is down on a slot: asked on
// every report, where mostly the reporting pen is the only one down.
#pragma once

// released: one slot's row of PEN_ID_NUM flags (0 down); id 1..29, the
// reporting pen. The plain count, which defines the answer.
bool AnyOtherPenDownPlain(const int *released, int id);
// The same answer in one branch-free pass, four flags at a time; what the
// pipeline calls.
bool AnyOtherPenDown(const int *released, int id);
