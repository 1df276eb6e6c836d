/*
 * Tests whether any pen other than a given one is down in a slot's released flags, where 0 means
 * down. A plain loop and a vectorised count over pens 1 to 29 give the same answer; index 0 is
 * skipped.
 */
#include "touch/pens_down.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "touch/pipeline_state.h"

bool AnyOtherPenDownPlain(const int *released, int id)
{
    for (int p = 1; p < PEN_ID_NUM; ++p)
        if (p != id && released[p] == 0)
            return true;
    return false;
}

static_assert(PEN_ID_NUM == 30, "pens 1..28 four at a time, then pen 29");

bool AnyOtherPenDown(const int *released, int id)
{
#if defined(__SSE2__)
    // Seven blocks of four pens summed as a tree, then across the lanes:
    // -1 per pen down.
    const __m128i zero = _mm_setzero_si128();
    const auto downIn = [released, zero](int p) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(released + p)), zero);
    };
    __m128i down =
        _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(downIn(1), downIn(5)), _mm_add_epi32(downIn(9), downIn(13))),
                      _mm_add_epi32(_mm_add_epi32(downIn(17), downIn(21)), downIn(25)));
    down = _mm_add_epi32(down, _mm_shuffle_epi32(down, _MM_SHUFFLE(1, 0, 3, 2)));
    down = _mm_add_epi32(down, _mm_shuffle_epi32(down, _MM_SHUFFLE(2, 3, 0, 1)));
    // Comparing with zero gives -1 for each pen that is down, so the negated sum counts pens 1 to
    // 28; pen 29 is added separately.
    const int count = (released[29] == 0) - _mm_cvtsi128_si32(down);
#else
    typedef int FourInts __attribute__((vector_size(16)));
    FourInts down{0, 0, 0, 0}; // -1 per pen down
    for (int p = 1; p < 29; p += 4) {
        FourInts flags;
        std::memcpy(&flags, released + p, sizeof flags);
        down += flags == 0;
    }
    const int count = (released[29] == 0) - (down[0] + down[1] + down[2] + down[3]);
#endif
    // The given pen is subtracted only if it is itself down. For example, with pens 3 and 7 down
    // and id 3, the count is 2 - 1 = 1, so the result is true.
    return count - (released[id] == 0) > 0;
}
