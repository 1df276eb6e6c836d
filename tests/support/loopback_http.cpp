/*
 * Serves canned HTTP responses on a loopback port. Each accepted socket is parented to this object
 * and tracked. serve gathers a socket's bytes until the header ends, records the request path and
 * answers from m_routes in one of four modes: the full answer, silence, one body byte per timer
 * tick, or half the body held until releaseStalled. Sockets that close before being marked
 * answered raise m_dropped.
 */
#include "support/loopback_http.h"

#include <QHostAddress>
#include <QTimer>

namespace tavimo::test {

LoopbackHttp::LoopbackHttp()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttp::accept);
    // Port 0 lets the system pick a free port.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LoopbackHttp::~LoopbackHttp()
{
    // The sockets' signals are cut from this object first, so their disconnected handlers do not
    // touch members during destruction.
    for (const QPointer<QTcpSocket> &s : m_open)
        if (s)
            s->disconnect(this);
}

void LoopbackHttp::redirect(const QString &path, const QString &location, int status)
{
    Response r;
    r.status = status;
    r.headers.append({"Location", location.toUtf8()});
    m_routes[path] = r;
}

void LoopbackHttp::releaseStalled()
{
    for (const QPointer<QTcpSocket> &s : m_open) {
        // Only stalled sockets hold "rest", and it is cleared after sending, so a second call
        // sends nothing again.
        if (!s || !s->property("rest").isValid() || s->state() != QAbstractSocket::ConnectedState)
            continue;
        s->setProperty("answered", true);
        s->write(s->property("rest").toByteArray());
        s->setProperty("rest", QVariant());
        s->disconnectFromHost();
    }
}

void LoopbackHttp::accept()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        // Parenting to this object deletes any socket still open along with the server.
        s->setParent(this);
        m_open.append(s);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            // A socket counts as dropped when it closes before a reply was completed, as with
            // Silent routes or stalls never released.
            if (s->property("answered").toBool() == false)
                ++m_dropped;
            // The address may be reused by the next socket.
            m_pending.remove(s);
            s->deleteLater();
        });
    }
}

void LoopbackHttp::serve(QTcpSocket *s)
{
    QByteArray &pending = m_pending[s];
    pending += s->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    // Only the first request on a connection is served; any later bytes are ignored.
    if (end < 0 || s->property("asked").toBool())
        return;
    s->setProperty("asked", true);
    const QByteArray request = pending;
    m_pending.remove(s);
    const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
    // The path is the request line's second token: "GET /a?b HTTP/1.1" gives "/a?b".
    const QString path = first.size() >= 2 ? QString::fromUtf8(first.at(1)) : QString();
    m_requests << path;

    // Unknown paths get a 404 with the body "not here".
    const Response r = m_routes.value(path, Response{404, "not here", {}, Mode::Answer});
    if (r.mode == Mode::Silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
    // Content-Length is the whole body even in the Trickle and Stall modes, so the client keeps
    // waiting for the bytes still to come.
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto &h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    if (r.mode == Mode::Trickle) {
        s->write(head);
        // The timer is parented to the socket and is deleted with it; the "trickled" property
        // counts the body bytes sent so far.
        auto *timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [s, timer, body = r.body] {
            const int sent = s->property("trickled").toInt();
            if (sent >= body.size()) {
                timer->stop();
                s->setProperty("answered", true);
                s->disconnectFromHost();
                return;
            }
            s->write(body.mid(sent, 1));
            s->setProperty("trickled", sent + 1);
        });
        timer->start(r.trickleMs);
        return;
    }
    if (r.mode == Mode::Stall) {
        // For example, an 11-byte body sends 5 bytes now and keeps 6 for releaseStalled.
        s->write(head + r.body.left(r.body.size() / 2));
        s->setProperty("rest", r.body.mid(r.body.size() / 2));
        return;
    }
    s->setProperty("answered", true);
    s->write(head + r.body);
    s->disconnectFromHost();
}

} // namespace tavimo::test
