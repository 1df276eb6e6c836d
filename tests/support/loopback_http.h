// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests, run by the
// event loop of the thread that made it. Each path answers as set; what was
// asked is recorded.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace tavimo::test {

class LoopbackHttp : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Answer,  // status, headers and the whole body, then close
        Silent,  // accept and never answer
        Stall,   // headers and the first half of the body, then nothing
        Trickle, // headers, then the body one byte every trickleMs
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        Mode mode = Mode::Answer;
        int trickleMs = 0;
    };

    LoopbackHttp();
    ~LoopbackHttp() override;

    quint16 port() const { return m_server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    void set(const QString &path, const Response &r) { m_routes[path] = r; }
    void set(const QString &path, const QByteArray &body) { m_routes[path] = Response{200, body, {}, Mode::Answer}; }
    void redirect(const QString &path, const QString &location, int status = 302);

    // Paths in the order they were asked for.
    QStringList requests() const { return m_requests; }
    int count(const QString &path) const { return m_requests.count(path); }
    // Sends the rest of every stalled answer.
    void releaseStalled();
    // Connections the client closed before the server did.
    int dropped() const { return m_dropped; }

private:
    void accept();
    void serve(QTcpSocket *s);

    QTcpServer m_server;
    QMap<QString, Response> m_routes;
    QStringList m_requests;
    QMap<QTcpSocket *, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_open;
    int m_dropped = 0;
};

} // namespace tavimo::test
