// A UDP receiver on 127.0.0.1 that decodes TUIO 1.1 bundles, for tests that
// follow what the TUIO server sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::test {

struct TuioSet {
    int sessionId = 0;
    float x = 0, y = 0, xSpeed = 0, ySpeed = 0, accel = 0;
};

// One datagram read as a TUIO bundle.
struct TuioBundle {
    std::string profile;    // "/tuio/2Dcur" or "/tuio/2Dobj"
    std::vector<int> alive; // session ids of the alive message
    std::vector<TuioSet> sets;
    int fseq = 0;
    uint64_t timeTag = 0;
    size_t bytes = 0;
    // Empty when the datagram is a well-formed TUIO 1.1 bundle: an immediate
    // bundle of messages to one profile, "alive" first with int ids, then
    // "set" messages (2Dcur: s i f f f f f), "fseq" with one int last.
    std::string error;

    bool hasSet(int sessionId) const;
    const TuioSet *set(int sessionId) const;
};

TuioBundle DecodeTuioBundle(const char *data, size_t size);

class TuioReceiver {
public:
    TuioReceiver(); // bound to an ephemeral port of 127.0.0.1
    ~TuioReceiver();
    TuioReceiver(const TuioReceiver &) = delete;
    TuioReceiver &operator=(const TuioReceiver &) = delete;

    int port() const { return m_port; }

    // The next datagram, waiting up to timeoutMs of real time.
    std::optional<std::vector<char>> nextRaw(int timeoutMs = 30000);
    std::optional<TuioBundle> next(int timeoutMs = 30000);
    // The next bundle of the profile; bundles of other profiles are skipped.
    std::optional<TuioBundle> next(const std::string &profile, int timeoutMs = 30000);
    // Reads n datagrams, waiting up to timeoutMs for each; returns how many came.
    int skip(int n, int timeoutMs = 30000);
    // True when no datagram comes within ms.
    bool quiet(int ms = 20);
    // Reads everything that is queued; returns the number of datagrams.
    int drain();

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace tavimo::test
