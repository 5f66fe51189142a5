#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback HTTP server driven step by step from the test: it collects one
// request at a time and lets the test write the reply in pieces whenever it
// chooses, so tests can see what the client does between two pieces without
// relying on timing. Runs on the test's thread and event loop.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    ScriptedHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_sockets << s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++m_disconnects; });
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // Number of complete requests received so far (head and whole body).
    int requestCount() const { return int(m_requests.size()); }
    QByteArray request(int i) const { return m_requests.value(i); }
    int disconnects() const { return m_disconnects; }

    // Writes raw bytes to the connection of the latest request.
    void write(const QByteArray &bytes)
    {
        if (QTcpSocket *s = m_current.data()) {
            s->write(bytes);
            s->flush();
        }
    }
    void writeChunk(const QByteArray &bytes) { write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n"); }
    void beginEventStream()
    {
        write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    }
    void endChunks() { write("0\r\n\r\n"); }
    void closeConnection()
    {
        if (QTcpSocket *s = m_current.data())
            s->disconnectFromHost();
    }
    // Drops every connection without a word as soon as it is made.
    void setRefuseRequests(bool refuse) { m_refuse = refuse; }

private:
    void onData(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        for (;;) {
            const qsizetype headEnd = buf.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buf.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            const qsizetype total = headEnd + 4 + length;
            if (buf.size() < total)
                return;
            m_requests << buf.left(total);
            buf.remove(0, total);
            m_current = s;
            if (m_refuse)
                s->abort();
        }
    }

    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QByteArray> m_requests;
    QPointer<QTcpSocket> m_current;
    int m_disconnects = 0;
    bool m_refuse = false;
};
