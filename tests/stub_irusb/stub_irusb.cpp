// Stands in for the closed USB interrupt library in tests: an IR board
// behind the library's four calls. It answers the board commands (stop,
// version, detect, start, the two rate commands) and hands out records that
// the test queues through the stub_irusb_* calls, which a test resolves on
// its own handle of this library.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using Packet = std::vector<unsigned char>;

// One board serves every call. lock guards all fields, and cv wakes a blocked read when a reply or
// a fed record arrives. out holds what reads hand back, front first, and commands keeps the first
// byte of each accepted write.
struct Board {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<Packet> out;
    std::vector<int> commands;
    std::deque<Packet> scripted; // replies that replace the next normal ones
    int openResult = 0;
    int subType = 0x4567;
    int xCount = 40;
    int yCount = 30;
    int opens = 0;
    int closes = 0;
    bool open = false;
    bool answer = true;
    int readWaitMs = 5; // how long an empty read blocks, as the device's own time-out
};

// A function-local static: every entry point sees the same board, built on first use and kept for
// the whole process.
Board &board()
{
    static Board b;
    return b;
}

// Builds the normal 8-byte answer: 0xFF, then the code, then fields by code. For 0x17, subType
// 0x4567 gives 45 67 then 03 04 05 06. For 0x10, xCount 40 gives 00 28. For 0x18 and 0x19 the code
// is raised by 0xC0 (0x18 becomes 0xD8) and the command's second byte is echoed. Any other code
// gives an empty packet, meaning no reply.
Packet Reply(int code, const unsigned char *cmd, const Board &b)
{
    Packet r(8, 0);
    r[0] = 0xFF;
    r[1] = static_cast<unsigned char>(code);
    switch (code) {
    case 0x15:
    case 0x16: r[2] = 0x20; break;
    case 0x17:
        r[2] = static_cast<unsigned char>(b.subType >> 8);
        r[3] = static_cast<unsigned char>(b.subType);
        for (int i = 4; i < 8; ++i)
            r[i] = static_cast<unsigned char>(i - 1);
        break;
    case 0x10:
        r[2] = 0x20;
        r[3] = static_cast<unsigned char>(b.xCount >> 8);
        r[4] = static_cast<unsigned char>(b.xCount);
        r[5] = static_cast<unsigned char>(b.yCount >> 8);
        r[6] = static_cast<unsigned char>(b.yCount);
        break;
    case 0x18:
    case 0x19:
        r[1] = static_cast<unsigned char>(code + 0xC0);
        r[2] = cmd[1];
        break;
    default: r.clear();
    }
    return r;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int usb_open()
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    ++b.opens;
    // The open is counted even when it fails; only a result of 0 leaves the board open.
    b.open = b.openResult == 0;
    return b.openResult;
}

__attribute__((visibility("default"))) int usb_close()
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    ++b.closes;
    b.open = false;
    return 0;
}

__attribute__((visibility("default"))) int usb_interrupt_write(char *buffer, int length)
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    // Only 4-byte commands on an open board are accepted; anything else returns 0 and records
    // nothing.
    if (!b.open || !buffer || length != 4)
        return 0;
    const auto *cmd = reinterpret_cast<const unsigned char *>(buffer);
    b.commands.push_back(cmd[0]);
    // With answering off, the command is still recorded and reported as written, but no reply is
    // queued.
    if (!b.answer)
        return length;
    Packet r;
    // A scripted reply replaces the normal one even where that would be empty, so an empty
    // scripted packet suppresses the reply.
    if (!b.scripted.empty()) {
        r = b.scripted.front();
        b.scripted.pop_front();
    } else {
        r = Reply(cmd[0], cmd, b);
    }
    if (!r.empty()) {
        // A reply goes ahead of the records that wait.
        b.out.push_front(r);
        b.cv.notify_all();
    }
    return length;
}

__attribute__((visibility("default"))) int usb_interrupt_read(char *buffer, int length)
{
    Board &b = board();
    std::unique_lock<std::mutex> g(b.lock);
    if (!b.open || !buffer || length <= 0)
        return 0;
    // With an empty queue, the read blocks up to readWaitMs for a push; a wait of 0 or less
    // returns at once.
    if (b.out.empty() && b.readWaitMs > 0)
        b.cv.wait_for(g, std::chrono::milliseconds(b.readWaitMs));
    if (b.out.empty())
        return 0;
    Packet p = b.out.front();
    b.out.pop_front();
    // A packet longer than length is cut to length, and its rest is dropped rather than kept for
    // the next read.
    const int n = static_cast<int>(p.size()) < length ? static_cast<int>(p.size()) : length;
    std::memcpy(buffer, p.data(), static_cast<size_t>(n));
    return n;
}

// Test controls.
__attribute__((visibility("default"))) void stub_irusb_reset(int subType, int xCount, int yCount, int openResult)
{
    // Clears queued output, recorded commands and scripts, and restores the other defaults;
    // whether the board is open stays as it was.
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    b.out.clear();
    b.commands.clear();
    b.scripted.clear();
    b.subType = subType;
    b.xCount = xCount;
    b.yCount = yCount;
    b.openResult = openResult;
    b.opens = b.closes = 0;
    b.answer = true;
    b.readWaitMs = 5;
}

__attribute__((visibility("default"))) void stub_irusb_set_read_wait(int ms)
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    b.readWaitMs = ms;
}

__attribute__((visibility("default"))) void stub_irusb_set_answer(int answer)
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    b.answer = answer != 0;
}

__attribute__((visibility("default"))) void stub_irusb_feed(const unsigned char *bytes, int length)
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    // Records go to the back, behind any replies already waiting.
    b.out.emplace_back(bytes, bytes + length);
    b.cv.notify_all();
}

__attribute__((visibility("default"))) void stub_irusb_script_reply(const unsigned char *bytes, int length)
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    b.scripted.emplace_back(bytes, bytes + length);
}

__attribute__((visibility("default"))) int stub_irusb_commands(int *out, int max)
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    // Returns the full count even when max is smaller, so a caller can tell the copy was cut.
    const int n = static_cast<int>(b.commands.size());
    for (int i = 0; i < n && i < max; ++i)
        out[i] = b.commands[static_cast<size_t>(i)];
    return n;
}

__attribute__((visibility("default"))) int stub_irusb_pending()
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    return static_cast<int>(b.out.size());
}

__attribute__((visibility("default"))) int stub_irusb_opens()
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    return b.opens;
}

__attribute__((visibility("default"))) int stub_irusb_closes()
{
    Board &b = board();
    std::lock_guard<std::mutex> g(b.lock);
    return b.closes;
}
}
