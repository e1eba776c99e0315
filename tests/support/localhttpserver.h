#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>

// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed responses by path (query ignored),
// persistent connections, optional delay, holding a response until the test releases it, closing
// the connection half-way through a body, bodies without end and bodies sent a byte at a time.
class LocalHttpServer final : public QObject {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        std::chrono::milliseconds delay{0};
        bool held = false;         // answered only after release(path)
        bool closeMidBody = false; // sends half the announced body, then closes
        bool endless = false;      // sends `body` again and again, without a length, until closed
        // When set, sends the body one byte per interval.
        std::chrono::milliseconds trickle{0};
        // Further header lines ("Location: /x"), without line ends.
        QList<QByteArray> headers = {};
    };

    LocalHttpServer();
    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString &path) const;

    void setResponse(const QString &path, Response response);
    // Serves every file of `directory` under "/<file name>".
    void serveDirectory(const QString &directory, const QByteArray &contentType);
    // Serves the files of `directory` as they are when asked for (a live stream's list and segments
    // that a writer keeps changing), for paths without a response of their own.
    void serveChangingDirectory(const QString &directory) { changingDirectory_ = directory; }
    // Answers the held requests for `path` and stops holding it.
    void release(const QString &path);
    int requestCount(const QString &path) const { return requestCounts_.value(path); }
    // The target (path and query, as sent) of every request so far, in the order they arrived.
    const QStringList &requestTargets() const { return requestTargets_; }
    // Requests held for `path` that are waiting now.
    int heldCount(const QString &path) const;
    // A server that goes away: every open connection is dropped and new ones are refused, until
    // restart() listens again on the same port (requests held meanwhile are forgotten).
    void shutDown();
    bool restart();
    // From now on a request to a path under `prefix` is answered 403 unless it carries every one of
    // `lines` ("User-Agent: x"; names in any case, values exactly).
    void requireHeaders(const QString &prefix, const QList<QByteArray> &lines);
    // The header lines of every request so far, in the order they arrived (request line left out).
    const QList<QByteArray> &requestHeads() const { return requestHeads_; }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool busy = false;
    };
    struct Held {
        Connection *connection;
        QString path;
    };

    void accept();
    void processRequests(Connection *connection);
    void respond(Connection *connection, const QString &path);
    Response responseFor(const QString &path) const;
    void stream(QTcpSocket *socket, const Response &response);

    QTcpServer server_;
    quint16 port_ = 0;
    QHash<QString, Response> responses_;
    QString changingDirectory_;
    QHash<QString, int> requestCounts_;
    QStringList requestTargets_;
    QList<QByteArray> requestHeads_;
    QString requiredHeadersPrefix_;
    QList<QByteArray> requiredHeaders_;
    QList<Held> held_;
    std::vector<std::unique_ptr<Connection>> connections_;
};
