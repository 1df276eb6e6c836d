#include "memory_source.h"

#include <cstdlib>
#include <tslib.h>

// The library's module records, as its 0.10 ABI lays them out (the public
// header declares only the opaque device): a module is a link in the chain
// with a table of three entry points.
struct TsModule;
struct TsOps {
    int (*read)(TsModule *self, ts_sample *samples, int nr);
    int (*readMt)(TsModule *self, ts_sample_mt **samples, int slots, int nr);
    int (*fini)(TsModule *self);
};
struct TsModule {
    tsdev *dev;
    TsModule *next;
    void *handle;
    const TsOps *ops;
};

namespace {

const ts_sample *g_feed = nullptr;
std::size_t g_count = 0;
std::size_t g_next = 0;
std::size_t g_consumed = 0;

int ReadFromMemory(TsModule *, ts_sample *samples, int nr)
{
    if (g_feed == nullptr || g_count == 0 || nr <= 0)
        return 0;
    for (int i = 0; i < nr; ++i) {
        samples[i] = g_feed[g_next];
        if (++g_next == g_count)
            g_next = 0;
    }
    g_consumed += static_cast<std::size_t>(nr);
    return nr;
}

int ReadMtUnsupported(TsModule *, ts_sample_mt **, int, int)
{
    return -1;
}

int Finish(TsModule *self)
{
    std::free(self);
    return 0;
}

const TsOps kOps = {ReadFromMemory, ReadMtUnsupported, Finish};

TsModule *Init(tsdev *dev, const char *)
{
    auto *m = static_cast<TsModule *>(std::calloc(1, sizeof(TsModule)));
    if (m == nullptr)
        return nullptr;
    m->dev = dev;
    m->ops = &kOps;
    return m;
}

} // namespace

extern "C" {

// The loader looks this variable up by name and calls through it.
__attribute__((visibility("default"))) TsModule *(*mod_init)(tsdev *, const char *) = Init;

void TavimoTsFeed(const ts_sample *samples, std::size_t count)
{
    g_feed = samples;
    g_count = count;
    g_next = 0;
    g_consumed = 0;
}

std::size_t TavimoTsConsumed()
{
    return g_consumed;
}
}
