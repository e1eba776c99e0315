/*
 * Answers HTTP/1.1 requests through Qt's event loop, one at a time on each connection. accept()
 * ties a socket to processRequests(), which cuts requests out of the connection's buffer, records
 * them and passes them to respond() at once, after a delay or on release(). A connection stays
 * busy from the moment a request is taken until its answer is written, which keeps answers in
 * request order; respond() then calls processRequests() again for what came in meanwhile.
 * Connection records are kept as long as the server, so the raw pointers in timers and held
 * entries stay valid.
 */
#include "localhttpserver.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <memory>

LocalHttpServer::LocalHttpServer()
{
    connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // No port is given, so the system picks a free one and url() has to ask the socket which it
    // was.
    server_.listen(QHostAddress::LocalHost);
}

QUrl LocalHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LocalHttpServer::setResponse(const QString &path, Response response)
{
    responses_.insert(path, std::move(response));
}

// Reads the files once, here: later changes on disk are not seen, subfolders are left out, and a
// file that cannot be opened is skipped.
void LocalHttpServer::serveDirectory(const QString &directory, const QByteArray &contentType)
{
    const QDir dir(directory);
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            Response response;
            response.body = file.readAll();
            response.contentType = contentType;
            setResponse(QStringLiteral("/") + name, response);
        }
    }
}

void LocalHttpServer::release(const QString &path)
{
    // Cleared before anything is answered: respond() may go on to the next request on that
    // connection, and one for the same path would be held again.
    responses_[path].held = false;
    // respond() can add to held_ through processRequests(), so the loop walks a copy and rebuilds
    // the list.
    const QList<Held> waiting = held_;
    held_.clear();
    for (const Held &entry : waiting) {
        if (entry.path == path) {
            respond(entry.connection, path);
        } else {
            held_.append(entry);
        }
    }
}

int LocalHttpServer::heldCount(const QString &path) const
{
    return static_cast<int>(
        std::count_if(held_.begin(), held_.end(), [&](const Held &entry) { return entry.path == path; }));
}

void LocalHttpServer::shutDown()
{
    // Read before close(), after which serverPort() gives 0 and restart() would lose the port.
    port_ = server_.serverPort();
    server_.close();
    held_.clear();
    for (const std::unique_ptr<Connection> &connection : connections_) {
        if (connection->socket) {
            connection->socket->abort();
        }
    }
}

bool LocalHttpServer::restart()
{
    return server_.listen(QHostAddress::LocalHost, port_);
}

void LocalHttpServer::accept()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection *raw = connection.get();
        connections_.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { processRequests(raw); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

namespace {

bool carriesHeaders(const QByteArray &headerLines, const QList<QByteArray> &required)
{
    // Splitting at line feeds leaves a carriage return on each line, which trimmed() takes off
    // below. Only the first colon divides name from value, so a value may hold colons itself.
    const QList<QByteArray> lines = headerLines.split('\n');
    for (const QByteArray &wanted : required) {
        const qsizetype colon = wanted.indexOf(':');
        const QByteArray name = wanted.left(colon).trimmed().toLower();
        const QByteArray value = wanted.mid(colon + 1).trimmed();
        const bool found = std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &line) {
            const qsizetype at = line.indexOf(':');
            return at > 0 && line.left(at).trimmed().toLower() == name && line.mid(at + 1).trimmed() == value;
        });
        if (!found) {
            return false;
        }
    }
    return true;
}

} // namespace

void LocalHttpServer::requireHeaders(const QString &prefix, const QList<QByteArray> &lines)
{
    requiredHeadersPrefix_ = prefix;
    requiredHeaders_ = lines;
}

void LocalHttpServer::processRequests(Connection *connection)
{
    if (!connection->socket) {
        return;
    }
    connection->buffer += connection->socket->readAll();
    // One read may bring several requests or only part of one; an incomplete head stays in the
    // buffer until the next readyRead.
    while (!connection->busy) {
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QByteArray head = connection->buffer.left(end);
        connection->buffer.remove(0, end + 4);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.size() < 2) {
            connection->socket->disconnectFromHost();
            return;
        }
        QString path = QString::fromUtf8(requestLine[1]);
        requestTargets_.append(path);
        const QByteArray headerLines = head.mid(head.indexOf("\r\n") + 2);
        requestHeads_.append(headerLines);
        // Targets are recorded with their query, while counts and responses go by the path alone:
        // "/a?x=1" counts for "/a".
        path = path.left(path.indexOf(u'?') >= 0 ? path.indexOf(u'?') : path.size());
        ++requestCounts_[path];
        connection->busy = true;
        // Checked after the recording above, so refused requests are counted too.
        if (!requiredHeaders_.isEmpty() && path.startsWith(requiredHeadersPrefix_) &&
            !carriesHeaders(headerLines, requiredHeaders_)) {
            connection->socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            connection->busy = false;
            continue;
        }
        const Response response = responseFor(path);
        if (response.held) {
            held_.append(Held{connection, path});
        } else if (response.delay.count() > 0) {
            // Only the path is kept. respond() looks the response up again, so a setResponse()
            // made during the wait decides what is sent.
            QTimer::singleShot(response.delay, this, [this, connection, path] { respond(connection, path); });
        } else {
            respond(connection, path);
        }
    }
}

void LocalHttpServer::stream(QTcpSocket *socket, const Response &response)
{
    // The connection serves nothing else afterwards; it ends when the body does or the peer leaves.
    auto *timer = new QTimer(socket);
    timer->setInterval(response.trickle);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, response, sent] {
        if (response.endless) {
            // Keep about a megabyte queued: as fast as the reader takes it, never more in memory.
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 1024 * 1024) {
                if (socket->write(response.body) < 0) {
                    break;
                }
            }
            return;
        }
        socket->write(response.body.mid(*sent, 1));
        if (++*sent >= response.body.size()) {
            timer->stop();
        }
    });
    timer->start();
}

LocalHttpServer::Response LocalHttpServer::responseFor(const QString &path) const
{
    if (const auto found = responses_.constFind(path); found != responses_.constEnd()) {
        return *found;
    }
    if (!changingDirectory_.isEmpty() && !path.contains(QStringLiteral(".."))) {
        QFile file(changingDirectory_ + path);
        if (file.open(QIODevice::ReadOnly)) {
            return Response{200, file.readAll()};
        }
    }
    return Response{404, "not found\n"};
}

void LocalHttpServer::respond(Connection *connection, const QString &path)
{
    QTcpSocket *socket = connection->socket;
    if (!socket) {
        return;
    }
    const Response response = responseFor(path);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    for (const QByteArray &line : response.headers) {
        head += line + "\r\n";
    }
    if (response.endless) {
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        stream(socket, response);
        return;
    }
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    socket->write(head);
    if (response.trickle.count() > 0) {
        stream(socket, response);
        return;
    }
    if (response.closeMidBody) {
        // The head has announced the full size. Of a 5-byte body 2 bytes go out, and the client
        // sees the connection end too early.
        socket->write(response.body.left(response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    socket->write(response.body);
    // Cleared first, or processRequests() would not look at the requests that arrived during this
    // one.
    connection->busy = false;
    processRequests(connection);
}
