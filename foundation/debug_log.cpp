#include "foundation/debug_log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>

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

void FlushChannel(int c)
{
    Channel &ch = g_channels[c];
    std::lock_guard<std::mutex> guard(ch.lock);
    if (ch.file)
        fflush(ch.file);
}

// Writes the files out for the batches: the write, a system call per file,
// costs the reporting thread more than its lines, and reports come every few
// milliseconds. Lines batched within a short window go out together; the
// window bounds what a crash can take with it.
class Flusher {
public:
    ~Flusher()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_cv.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    void request(unsigned channels)
    {
        std::unique_lock<std::mutex> g(m_lock);
        if (m_stop) {
            g.unlock();
            for (int c = 0; c < 3; ++c)
                if (channels & (1u << c))
                    FlushChannel(c);
            return;
        }
        const bool idle = m_pending == 0;
        m_pending |= channels;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        else if (idle)
            m_cv.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            m_cv.wait(g, [this] { return m_pending != 0 || m_stop; });
            // Real time on purpose: the window is about system calls, not
            // about the program's clock (which may be a test's).
            if (!m_stop)
                m_cv.wait_for(g, std::chrono::milliseconds(kWindowMs), [this] { return m_stop; });
            const unsigned channels = m_pending;
            m_pending = 0;
            g.unlock();
            for (int c = 0; c < 3; ++c)
                if (channels & (1u << c))
                    FlushChannel(c);
            g.lock();
            if (m_stop && m_pending == 0)
                return;
        }
    }

    static constexpr int kWindowMs = 2;
    std::mutex m_lock;
    std::condition_variable m_cv;
    unsigned m_pending = 0;
    bool m_stop = false;
    std::thread m_thread;
};

Flusher g_flusher;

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

// The stamp "[2015-07-02 09:15:04 206104522]" changes once a millisecond and
// a report writes several lines within one: each thread keeps its last one.
// Built by hand, digit by digit, as printf's "%02d" and "%7d" would.
constexpr size_t kPrefixCap = 160;

char *PutDecimal(char *p, long long v, int width, char pad)
{
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    // printf pads zeros after the sign and spaces before it.
    const int len = n + (negative ? 1 : 0);
    if (pad == ' ')
        for (int i = len; i < width; ++i)
            *p++ = ' ';
    if (negative)
        *p++ = '-';
    if (pad == '0')
        for (int i = len; i < width; ++i)
            *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

struct StampCache {
    tavimo::platform::LocalTime t;
    bool valid = false;
    char text[64];
    size_t len = 0;
};
thread_local StampCache t_stamp;

size_t FormatPrefix(char *out, const tavimo::platform::LocalTime &t, const char *functionName)
{
    StampCache &c = t_stamp;
    if (!c.valid || c.t.millisecond != t.millisecond || c.t.second != t.second || c.t.minute != t.minute ||
        c.t.hour != t.hour || c.t.day != t.day || c.t.month != t.month || c.t.year != t.year) {
        char *p = c.text;
        *p++ = '[';
        p = PutDecimal(p, t.year, 2, '0');
        *p++ = '-';
        p = PutDecimal(p, t.month, 2, '0');
        *p++ = '-';
        p = PutDecimal(p, t.day, 2, '0');
        *p++ = ' ';
        p = PutDecimal(p, t.hour, 2, '0');
        *p++ = ':';
        p = PutDecimal(p, t.minute, 2, '0');
        *p++ = ':';
        p = PutDecimal(p, t.second, 2, '0');
        *p++ = ' ';
        p = PutDecimal(p, CurrentTimeMsOf(t), 7, ' ');
        *p++ = ']';
        c.len = static_cast<size_t>(p - c.text);
        c.t = t;
        c.valid = true;
    }
    std::memcpy(out, c.text, c.len);
    size_t n = c.len;
    const size_t name = std::strlen(functionName);
    if (n + name + 4 > kPrefixCap)
        return 0; // a name this long is written the slow way
    out[n++] = '[';
    std::memcpy(out + n, functionName, name);
    n += name;
    std::memcpy(out + n, "()]", 3);
    return n + 3;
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
        // Batched lines wait for the writer: a larger buffer keeps a busy
        // report stream from writing each 4 KiB.
        setvbuf(ch.file, nullptr, _IOFBF, 1 << 16);
        ch.startedThisRun = true;
    }

    const tavimo::platform::LocalTime t = tavimo::platform::clock().localNow();
    char prefix[kPrefixCap];
    const size_t n = FormatPrefix(prefix, t, functionName);
    if (n > 0)
        fwrite(prefix, 1, n, ch.file);
    else
        fprintf(ch.file, "[%02d-%02d-%02d %02d:%02d:%02d %7d][%s()]", t.year, t.month, t.day, t.hour, t.minute,
                t.second, CurrentTimeMsOf(t), functionName);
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
    g_flusher.request(t_batchChannels);
    t_batchChannels = 0;
}

void FlushDebugLog()
{
    for (int c = 0; c < 3; ++c)
        FlushChannel(c);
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
