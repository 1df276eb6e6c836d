// Cross-check with an independent OSC decoder: oscdump (liblo-tools) must
// read every datagram of the TUIO server as the TUIO 1.1 bundle it is meant
// to be.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUdpSocket>

#include <cmath>
#include <string>
#include <vector>

#include "qtuio/qtuio_server.h"
#include "support/fake_clock.h"
#include "support/tuio_receiver.h"

using tavimo::test::FakeClock;
using tavimo::test::TuioReceiver;

namespace {

struct DumpLine {
    QString address;
    QString types;
    QString command;
    std::vector<double> args; // the arguments after the command
};

// One OSC message without arguments: "/tavimo/<tag>", type tags ",".
QByteArray ProbeMessage(const char *tag)
{
    // OSC strings end in a NUL and are padded to a multiple of four bytes. For example,
    // "/tavimo/ready" has 13 characters, 14 with the NUL, and is padded to 16. The type-tag string
    // "," with its three NULs adds 4 more, giving a 20-byte message.
    QByteArray m = QByteArray("/tavimo/") + tag;
    m.append('\0');
    while (m.size() % 4)
        m.append('\0');
    m.append(",\0\0\0", 4);
    return m;
}

// Binding to port 0 lets the system pick a free port, which is returned once the socket is closed
// at scope exit. The result is 0 if the bind fails. The port is free only at that moment, so
// start() tries again with a new one.
int FreeUdpPort()
{
    QUdpSocket s;
    if (!s.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return s.localPort();
}

class OscDump {
public:
    // Kills an oscdump that is still running and waits up to 2 s, so no process outlives the test.
    ~OscDump()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Starts oscdump on a free port and waits until it decodes a probe.
    bool start(const QString &program)
    {
        // There are up to three attempts, each on a freshly chosen port. A process that starts but
        // never prints the "ready" probe within waitFor's 10 s is killed and replaced. A process
        // that cannot be started at all ends the attempts at once.
        for (int attempt = 0; attempt < 3; attempt++) {
            m_port = FreeUdpPort();
            m_process.start(program, {"-L", QString::number(m_port)});
            if (!m_process.waitForStarted(5000))
                return false;
            if (waitFor("ready"))
                return true;
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        return false;
    }

    int port() const { return m_port; }

    // Sends probe messages until oscdump has printed one; everything sent
    // before the probe has been decoded by then.
    bool waitFor(const char *tag)
    {
        const QByteArray probe = ProbeMessage(tag);
        const QString needle = QString("/tavimo/") + tag;
        QUdpSocket s;
        QElapsedTimer t;
        t.start();
        // A probe goes out about every 50 ms, the longest waitForReadyRead waits, for at most 10 s
        // and only while oscdump runs. All output is kept in m_output, so tuioLines later sees the
        // TUIO lines printed before the probe.
        while (t.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            s.writeDatagram(probe, QHostAddress::LocalHost, m_port);
            m_process.waitForReadyRead(50);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            // The needle is searched in the whole output so far. The tags "ready" and "end"
            // differ, so the start probe cannot satisfy the later wait.
            if (m_output.contains(needle))
                return true;
        }
        return false;
    }

    // The decoded TUIO messages, probes left out.
    std::vector<DumpLine> tuioLines(QStringList *unreadable) const
    {
        // The first token is skipped, the second becomes the address and the third the type tags.
        // The rest is the argument list, for example: /tuio/2Dcur sii "alive" 0 1.
        static const QRegularExpression line(R"(^\S+ (\S+) (\S*) ?(.*)$)");
        std::vector<DumpLine> out;
        for (const QString &l : m_output.split('\n', Qt::SkipEmptyParts)) {
            // Probe lines are left out, whether the probe address is the second token or starts
            // the line.
            if (l.contains(" /tavimo/") || l.startsWith("/tavimo/"))
                continue;
            const auto m = line.match(l);
            if (!m.hasMatch()) {
                unreadable->append(l);
                continue;
            }
            DumpLine d;
            d.address = m.captured(1);
            d.types = m.captured(2);
            QStringList tokens = m.captured(3).split(' ', Qt::SkipEmptyParts);
            // There must be one token per type tag, and the first must be the quoted command. In
            // the example, "sii" has 3 tags, matched by "alive", 0 and 1. Any other shape is
            // reported as unreadable, not guessed at.
            if (tokens.size() != d.types.size() || tokens.isEmpty() || !tokens[0].startsWith('"')) {
                unreadable->append(l);
                continue;
            }
            d.command = tokens.takeFirst().remove('"');
            for (const QString &t : tokens)
                d.args.push_back(t.toDouble());
            out.push_back(d);
        }
        return out;
    }

    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
    int m_port = 0;
};

struct Expected {
    const char *address;
    const char *types;
    const char *command;
    std::vector<double> args;
};

const char *const kCur = "/tuio/2Dcur";
const char *const kObj = "/tuio/2Dobj";

// The fake clock moves before each update, so every frame gets a later time. The 100 ms step
// before the second frame is what the expected speed and acceleration are computed from.
void Report(QTuioServer &server, FakeClock &clock, int advanceMs, const std::vector<TUIOTOUCHPOINT> &points)
{
    clock.advance(advanceMs);
    server.updateTouchPoints(points.data(), static_cast<int>(points.size()));
}

TUIOTOUCHPOINT Point(int id, float x, float y)
{
    // The point is zero-initialised, so every field not set here is 0.
    TUIOTOUCHPOINT p{};
    p.nTouchId = id;
    p.nState = TUIO_TOUCH_CONTACT;
    p.fX = x;
    p.fY = y;
    return p;
}

TEST(TuioOscDump, IndependentDecoderReadsWellFormedTuioBundles)
{
    const QString program = QStandardPaths::findExecutable("oscdump");
    if (program.isEmpty())
        GTEST_SKIP() << "oscdump not found (Debian package liblo-tools): the independent TUIO check is skipped";

    OscDump dump;
    ASSERT_TRUE(dump.start(program)) << dump.output().toStdString();

    FakeClock clock;
    TuioReceiver base; // keeps the base announcements away from oscdump
    {
        // The server is built toward the base receiver and only then started toward oscdump, so
        // oscdump sees the output of start onward.
        QTuioServer server("127.0.0.1", base.port());
        server.start("127.0.0.1", dump.port());
        // The frames are: two contacts, the first contact moved by 0.1, the first contact lifted,
        // then no contacts.
        Report(server, clock, 10, {Point(1, 0.25f, 0.5f), Point(2, 0.75f, 0.5f)});
        Report(server, clock, 100, {Point(1, 0.35f, 0.5f), Point(2, 0.75f, 0.5f)});
        Report(server, clock, 10, {Point(2, 0.75f, 0.5f)});
        Report(server, clock, 10, {});
        server.stop();
    }
    {
        // One frame too big for a 1500-byte packet.
        TUIO::TuioServer sender("127.0.0.1", dump.port(), TUIO_SENDER_PACKET_SIZE);
        clock.advance(10);
        sender.initFrame(TUIO::TuioTime::sessionTime());
        for (int i = 0; i < 40; i++)
            sender.addTuioCursor(i / 40.0f, 0.5f);
        sender.commitFrame();
    }
    // The "end" probe is sent after every datagram above, so once it prints, all of them have been
    // decoded.
    ASSERT_TRUE(dump.waitFor("end")) << dump.output().toStdString();

    QStringList unreadable;
    const std::vector<DumpLine> lines = dump.tuioLines(&unreadable);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join('\n').toStdString();

    // Four lines are expected whenever a server starts or stops: an empty alive and an fseq of -1,
    // for 2Dcur and for 2Dobj.
    const std::vector<Expected> emptySets = {
        {kCur, "s", "alive", {}},
        {kCur, "si", "fseq", {-1}},
        {kObj, "s", "alive", {}},
        {kObj, "si", "fseq", {-1}},
    };
    std::vector<Expected> expected = emptySets;
    // Set messages carry the session, x, y, the x and y speeds and the acceleration, so the type
    // tags are "s" plus six numbers. Only session 0 moves in the second frame, so only its set is
    // sent.
    const std::vector<Expected> frames = {
        {kCur, "sii", "alive", {0, 1}},
        {kCur, "sifffff", "set", {0, 0.25, 0.5, 0, 0, 0}},
        {kCur, "sifffff", "set", {1, 0.75, 0.5, 0, 0, 0}},
        {kCur, "si", "fseq", {0}},
        // 0.1 units in 0.1 s from rest: speed 1/s, acceleration 10/s².
        {kCur, "sii", "alive", {0, 1}},
        {kCur, "sifffff", "set", {0, 0.35, 0.5, 1.0, 0, 10.0}},
        {kCur, "si", "fseq", {1}},
        {kCur, "si", "alive", {1}},
        {kCur, "si", "fseq", {2}},
        {kCur, "s", "alive", {}},
        {kCur, "si", "fseq", {3}},
    };
    expected.insert(expected.end(), frames.begin(), frames.end());
    expected.insert(expected.end(), emptySets.begin(), emptySets.end()); // stop
    expected.insert(expected.end(), emptySets.begin(), emptySets.end()); // big sender's start

    // The list may be longer than expected, because the big frame's lines follow these.
    ASSERT_GE(lines.size(), expected.size()) << dump.output().toStdString();
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        const Expected &e = expected[i];
        const DumpLine &d = lines[i];
        EXPECT_EQ(d.address.toStdString(), e.address);
        EXPECT_EQ(d.types.toStdString(), e.types);
        EXPECT_EQ(d.command.toStdString(), e.command);
        // This is an ASSERT so that args is never indexed beyond its size.
        ASSERT_EQ(d.args.size(), e.args.size());
        for (size_t k = 0; k < e.args.size(); k++)
            EXPECT_NEAR(d.args[k], e.args[k], 1e-4) << "argument " << k;
    }

    // The big frame: bundles of alive (all 40), sets, fseq 0; every cursor
    // set exactly once; then the sender's closing announcement.
    std::vector<int> setCount(40, 0);
    int bundles = 0;
    size_t i = expected.size();
    // Each bundle of the big frame starts with an alive message naming all 40 sessions. The loop
    // stops at the first line that does not.
    while (i < lines.size() && lines[i].command == "alive" && lines[i].args.size() == 40) {
        EXPECT_EQ(lines[i].types.toStdString(), "s" + std::string(40, 'i'));
        bundles++;
        // Set lines are counted until the first other line, which must be that bundle's fseq 0.
        for (i++; i < lines.size() && lines[i].command == "set"; i++) {
            const int session = static_cast<int>(lines[i].args[0]);
            ASSERT_TRUE(session >= 0 && session < 40);
            setCount[session]++;
        }
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i].command.toStdString(), "fseq");
        EXPECT_EQ(lines[i].args, std::vector<double>{0});
        i++;
    }
    // At least two bundles show that the frame was split. The count of exactly one set per cursor
    // shows that no cursor was lost or repeated across bundles.
    EXPECT_GE(bundles, 2);
    EXPECT_EQ(setCount, std::vector<int>(40, 1));
    // After the bundles, only the sender's closing empty sets may remain.
    EXPECT_EQ(lines.size() - i, emptySets.size());
}

} // namespace
