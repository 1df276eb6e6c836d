/*
 * Tests for the global signal hub g_cPubComClass. Pub_ConnectSignals wires each Emit call to the
 * slot of the same name on a main-window object, and wires one call to a settings action. The
 * tests check three things: that the two record types are known to Qt's metatype system, that
 * every signal reaches its slot, and that emissions from a worker thread arrive in order on the
 * thread running the test. FakeMainWindow turns each slot call into a line of text and notes which
 * thread ran it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMetaType>
#include <QThread>
#include <thread>

#include "support/hub_spy.h"
#include "touch/pub_com_class.h"

namespace {

// Stands in for the main window: one slot per hub signal it receives.
class FakeMainWindow : public QObject {
    Q_OBJECT
public:
    // One entry per slot call, in call order, holding the slot name and some of its arguments.
    // GetTestPoint keeps only parm4, the twelfth field, so a record built from 1 to 12 shows up as
    // 12.
    QStringList calls;
    // The thread that ran the most recent slot, used to tell a direct call from a queued delivery.
    QThread *lastThread = nullptr;
public slots:
    void BoardConnected(int c) { note(QString("BoardConnected %1").arg(c)); }
    void BoardDisconnectd(int c) { note(QString("BoardDisconnectd %1").arg(c)); }
    void GetCalibratePoint(int t, int x, int y) { note(QString("GetCalibratePoint %1 %2 %3").arg(t).arg(x).arg(y)); }
    void GetOriginData(int t, int x, int y) { note(QString("GetOriginData %1 %2 %3").arg(t).arg(x).arg(y)); }
    void GetTestPoint(int c, int t, TESTPOINTINFO p)
    {
        note(QString("GetTestPoint %1 %2 %3").arg(c).arg(t).arg(p.parm4));
    }
    void GetTestButton(int c, TESTBUTTONINFO b) { note(QString("GetTestButton %1 %2").arg(c).arg(b.buttonNo)); }
    void PenLeftBoard(int c) { note(QString("PenLeftBoard %1").arg(c)); }
    void DoCalibrate(int c) { note(QString("DoCalibrate %1").arg(c)); }
    void QuitCalibrate(int c) { note(QString("QuitCalibrate %1").arg(c)); }
    void RefreshMenu() { note("RefreshMenu"); }
    void RefreshIRGui() { note("RefreshIRGui"); }
    void SlotMessageWidget(QString t, QString x) { note("SlotMessageWidget " + t + " " + x); }
    void SlotTipsWidget(QString m, int s, QWidget *) { note(QString("SlotTipsWidget %1 %2").arg(m).arg(s)); }

private:
    void note(const QString &s)
    {
        calls << s;
        lastThread = QThread::currentThread();
    }
};

// Qt needs these names in its metatype system before it can copy the records for queued
// connections across threads.
TEST(SignalHub, RecordsAreRegisteredForQueuedDelivery)
{
    EXPECT_NE(QMetaType::type("TESTPOINTINFO"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("TESTBUTTONINFO"), int(QMetaType::UnknownType));
}

TEST(SignalHub, ConnectsEverySignalToTheMainWindow)
{
    FakeMainWindow window;
    QAction settings(nullptr);
    int triggered = 0;
    QObject::connect(&settings, &QAction::triggered, [&] { ++triggered; });
    // Zero is the result of a successful wiring here; the call with null pointers below must give
    // a positive number.
    EXPECT_EQ(Pub_ConnectSignals(&window, &settings), 0);

    g_cPubComClass.EmitBoardConnected(601);
    g_cPubComClass.EmitBoardDisconnectd(602);
    g_cPubComClass.EmitGetCalibratePoint(1, 2, 3);
    g_cPubComClass.EmitGetOriginData(4, 5, 6);
    g_cPubComClass.EmitGetTestPoint(7, 8, TESTPOINTINFO{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    g_cPubComClass.EmitGetTestButton(9, TESTBUTTONINFO{3, 1, 0, 0, 0, 0});
    g_cPubComClass.EmitPenLeftBoard(10);
    g_cPubComClass.EmitDoCalibrate(11);
    g_cPubComClass.EmitQuitCalibrate(12);
    g_cPubComClass.EmitRefreshMenu();
    g_cPubComClass.EmitRefreshIRGui();
    g_cPubComClass.EmitSignalMessageWidget("t", "x");
    g_cPubComClass.EmitSignalTipsWidget("m", 3000, nullptr);
    // Emissions on the user-interface thread are delivered at once.
    EXPECT_EQ(window.calls, (QStringList{"BoardConnected 601", "BoardDisconnectd 602", "GetCalibratePoint 1 2 3",
                                         "GetOriginData 4 5 6", "GetTestPoint 7 8 12", "GetTestButton 9 3",
                                         "PenLeftBoard 10", "DoCalibrate 11", "QuitCalibrate 12", "RefreshMenu",
                                         "RefreshIRGui", "SlotMessageWidget t x", "SlotTipsWidget m 3000"}));

    // The action is checked right after this call with no event loop run, so the trigger has to
    // happen within the call.
    g_cPubComClass.PostTriggeredToSetconfigAction();
    EXPECT_EQ(triggered, 1);

    EXPECT_GT(Pub_ConnectSignals(nullptr, nullptr), 0);
    // g_cPubComClass is global and outlives the window and the action on this stack. Leaving them
    // connected would let later tests emit into destroyed objects.
    QObject::disconnect(&g_cPubComClass, nullptr, &window, nullptr);
    QObject::disconnect(&g_cPubComClass, nullptr, &settings, nullptr);
}

TEST(SignalHub, WorkerEmissionsArriveQueuedInOrderOnTheUiThread)
{
    tavimo::test::HubSpy spy;
    std::thread worker([] {
        for (int i = 0; i < 50; ++i)
            g_cPubComClass.EmitGetTestButton(i, TESTBUTTONINFO{i, 2, -i, i * 2, 0, 0});
    });
    worker.join();
    EXPECT_EQ(spy.count("GetTestButton"), 0); // nothing before the event loop runs
    ASSERT_TRUE(spy.waitFor("GetTestButton", 50));
    const auto e = spy.events("GetTestButton");
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(e[i].thread, QThread::currentThread());
        // Argument 1 carries the record by value. The negative offX of -i checks that signed
        // fields survive the copy.
        const TESTBUTTONINFO b = e[i].args.at(1).value<TESTBUTTONINFO>();
        EXPECT_EQ(e[i].args.at(0).toInt(), i);
        EXPECT_EQ(b.buttonNo, i);
        EXPECT_EQ(b.posFlag, 2);
        EXPECT_EQ(b.offX, -i);
        EXPECT_EQ(b.offY, 2 * i);
    }
}

} // namespace

#include "pub_com_class_test.moc"
