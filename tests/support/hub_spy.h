// Records every signal of the hub as the user interface receives it: on the
// spy's own thread, queued when emitted elsewhere.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariantList>
#include <mutex>
#include <vector>

#include "touch/pub_com_class.h"

namespace tavimo::test {

struct HubEvent {
    QString signal;
    QVariantList args;
    QThread *thread; // where the spy received it
};

class HubSpy : public QObject {
    Q_OBJECT
public:
    HubSpy();

    std::vector<HubEvent> events() const;
    // Events of one signal.
    std::vector<HubEvent> events(const QString &signal) const;
    int count(const QString &signal) const { return static_cast<int>(events(signal).size()); }
    void clear();
    // Processes queued deliveries until n events of the signal arrived or
    // timeoutMs (real time) passed; true when they did.
    bool waitFor(const QString &signal, int n, int timeoutMs = 30000);

    // The last GetTestPoint record.
    TESTPOINTINFO lastTestPoint() const;

private:
    void add(const QString &signal, QVariantList args);
    mutable std::mutex m_lock;
    std::vector<HubEvent> m_events;
};

} // namespace tavimo::test
