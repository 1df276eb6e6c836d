#include "foundation/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>

#include "foundation/folders.h"
#include "foundation/ms_clock.h"
#include "platform/clock.h"

std::atomic<int> g_nDebugLevel{0};

namespace {

const char *const kChannelFile[3] = {"debug_gui.txt", "debug_pub.txt", "debug_com.txt"};

struct Channel {
    std::mutex lock;
    FILE *file = nullptr;
    bool startedThisRun = false; // the first line of a run truncates, later opens append
};

Channel g_channels[3];

// This thread's open batches, and the channels it wrote to inside them.
thread_local int t_batchDepth = 0;
thread_local unsigned t_batchChannels = 0;

// Step 2 of the folder rule: logs lie beside the configuration, except that a
// portable or fall-back installation logs into "log" beside the program.
void ResolveLogFolder(char *out, size_t cap)
{
    char cfg[400] = {0};
    const int type = GetConfigDirPath(cfg);
    if (type == 3)
        snprintf(out, cap, "%s", ProgramLogDir().c_str());
    else
        snprintf(out, cap, "%s", cfg);
}

// The folder rule reads configpos.dat and looks at several folders: a
// handful of system calls, so its answer is kept until the configuration
// changes (LogFolderChanged) or the portable flag does.
struct LogFolder {
    std::mutex lock;
    char path[400] = {0};
    bool known = false;
    int portable = 0;
};

LogFolder g_folder;

// The log folder, created (one level) if it is missing.
void MakeLogFolder(char *out, size_t cap)
{
    {
        std::lock_guard<std::mutex> guard(g_folder.lock);
        if (!g_folder.known || g_folder.portable != g_nPortable) {
            g_folder.portable = g_nPortable;
            ResolveLogFolder(g_folder.path, sizeof g_folder.path);
            g_folder.known = true;
        }
        snprintf(out, cap, "%s", g_folder.path);
    }
    mkdir(out, 0700); // an existing folder is fine
}

} // namespace

void LogFolderChanged()
{
    std::lock_guard<std::mutex> guard(g_folder.lock);
    g_folder.known = false;
}

void SetDebugLevel(int level)
{
    g_nDebugLevel.store(level, std::memory_order_relaxed);
    LogFolderChanged();
}

void WriteDebugLog(int channel, const char *functionName, int level, const char *format, ...)
{
    const int debugLevel = g_nDebugLevel.load(std::memory_order_relaxed);
    if (debugLevel == 0 || level > debugLevel || functionName == nullptr || format == nullptr)
        return;

    char folder[400];
    if (channel < 0 || channel > 2) {
        // Nothing is written, but the folder is made sure of like for any line.
        MakeLogFolder(folder, sizeof folder);
        return;
    }

    // The folder matters only when a file is opened: an open file stays
    // where it was opened, so a line costs no look-up.
    Channel &ch = g_channels[channel];
    std::lock_guard<std::mutex> guard(ch.lock);
    if (ch.file == nullptr) {
        MakeLogFolder(folder, sizeof folder);
        char path[520];
        snprintf(path, sizeof path, "%s/%s", folder, kChannelFile[channel]);
        ch.file = fopen(path, ch.startedThisRun ? "a" : "w");
        if (ch.file == nullptr)
            return;
        fchmod(fileno(ch.file), 0600);
        ch.startedThisRun = true;
    }

    const tavimo::platform::LocalTime t = tavimo::platform::clock().localNow();
    fprintf(ch.file, "[%02d-%02d-%02d %02d:%02d:%02d %7d][%s()]", t.year, t.month, t.day, t.hour, t.minute, t.second,
            CurrentTimeMsOf(t), functionName);
    va_list args;
    va_start(args, format);
    vfprintf(ch.file, format, args);
    va_end(args);
    fputc('\n', ch.file);
    if (t_batchDepth > 0)
        t_batchChannels |= 1u << channel;
    else
        fflush(ch.file);
}

DebugLogBatch::DebugLogBatch()
{
    ++t_batchDepth;
}

DebugLogBatch::~DebugLogBatch()
{
    if (--t_batchDepth > 0 || t_batchChannels == 0)
        return;
    for (int c = 0; c < 3; ++c) {
        if (!(t_batchChannels & (1u << c)))
            continue;
        Channel &ch = g_channels[c];
        std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.file)
            fflush(ch.file);
    }
    t_batchChannels = 0;
}

void LogNotSupportedOnce(std::atomic<bool> &said, int channel, const char *functionName)
{
    if (!said.load(std::memory_order_relaxed) && !said.exchange(true))
        WriteDebugLog(channel, functionName, 3, "not supported yet");
}

void CloseLogFiles()
{
    for (Channel &ch : g_channels) {
        std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.file) {
            fclose(ch.file);
            ch.file = nullptr;
        }
    }
}

void ResetLogRun()
{
    for (Channel &ch : g_channels) {
        std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.file) {
            fclose(ch.file);
            ch.file = nullptr;
        }
        ch.startedThisRun = false;
    }
}
