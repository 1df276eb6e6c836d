/*
 * Records each signal of the global hub g_cPubComClass as a HubEvent holding its name, its
 * arguments and the thread the handler ran on. The constructor connects one lambda per signal, and
 * each lambda appends through add() under the mutex. Readers work on copies taken under the lock.
 * waitFor spins the event loop through EventsUntil, so queued cross-thread deliveries reach the
 * spy while the test waits.
 */
#include "support/hub_spy.h"
#include "support/events_until.h"

#include <QCoreApplication>
#include <QWidget>

namespace tavimo::test {

HubSpy::HubSpy()
{
    // With the spy as context object, each lambda runs on the spy's thread, queued when the hub
    // emits from elsewhere, and the connection ends when the spy is destroyed.
    PUBComClass *h = &g_cPubComClass;
    connect(h, &PUBComClass::BoardConnected, this, [this](int c) { add("BoardConnected", {c}); });
    connect(h, &PUBComClass::BoardDisconnectd, this, [this](int c) { add("BoardDisconnectd", {c}); });
    connect(h, &PUBComClass::GetCalibratePoint, this, [this](int t, int x, int y) {
        add("GetCalibratePoint", {t, x, y});
    });
    connect(h, &PUBComClass::GetOriginData, this, [this](int t, int x, int y) { add("GetOriginData", {t, x, y}); });
    connect(h, &PUBComClass::GetTestPoint, this, [this](int c, int t, TESTPOINTINFO p) {
        add("GetTestPoint", {c, t, QVariant::fromValue(p)});
    });
    connect(h, &PUBComClass::GetTestButton, this, [this](int c, TESTBUTTONINFO b) {
        add("GetTestButton", {c, QVariant::fromValue(b)});
    });
    connect(h, &PUBComClass::PenLeftBoard, this, [this](int c) { add("PenLeftBoard", {c}); });
    connect(h, &PUBComClass::DoCalibrate, this, [this](int c) { add("DoCalibrate", {c}); });
    connect(h, &PUBComClass::QuitCalibrate, this, [this](int c) { add("QuitCalibrate", {c}); });
    connect(h, &PUBComClass::RefreshMenu, this, [this] { add("RefreshMenu", {}); });
    connect(h, &PUBComClass::RefreshIRGui, this, [this] { add("RefreshIRGui", {}); });
    connect(h, &PUBComClass::SignalMessageWidget, this, [this](const QString &t, const QString &x) {
        add("SignalMessageWidget", {t, x});
    });
    // The widget pointer is dropped; only the message and the integer are kept.
    connect(h, &PUBComClass::SignalTipsWidget, this, [this](const QString &m, int s, QWidget *) {
        add("SignalTipsWidget", {m, s});
    });
    connect(h, &PUBComClass::SignalFwStartWritePkg, this, [this](int n) { add("SignalFwStartWritePkg", {n}); });
    connect(h, &PUBComClass::SignalTriggered, this, [this] { add("SignalTriggered", {}); });
    connect(h, &PUBComClass::SignalRefreshProjectorList, this,
            [this](int i) { add("SignalRefreshProjectorList", {i}); });
}

void HubSpy::add(const QString &signal, QVariantList args)
{
    std::lock_guard<std::mutex> g(m_lock);
    // The thread is read inside the handler, so it is where the spy received the signal, not where
    // the hub emitted it.
    m_events.push_back({signal, std::move(args), QThread::currentThread()});
}

std::vector<HubEvent> HubSpy::events() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_events;
}

std::vector<HubEvent> HubSpy::events(const QString &signal) const
{
    std::vector<HubEvent> out;
    for (const HubEvent &e : events())
        if (e.signal == signal)
            out.push_back(e);
    return out;
}

void HubSpy::clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_events.clear();
}

bool HubSpy::waitFor(const QString &signal, int n, int timeoutMs)
{
    // Each poll takes the lock and filters a fresh copy, so events that arrive between polls
    // count; the result is false when timeoutMs passes first.
    return EventsUntil([&] { return count(signal) >= n; }, timeoutMs);
}

TESTPOINTINFO HubSpy::lastTestPoint() const
{
    const auto e = events("GetTestPoint");
    // The test point is argument 2 of a GetTestPoint record; with none recorded, a
    // value-initialised TESTPOINTINFO comes back.
    return e.empty() ? TESTPOINTINFO{} : e.back().args.at(2).value<TESTPOINTINFO>();
}

} // namespace tavimo::test
