// A loopback HTTP server for thumbnail tests: answers every GET with one body or status and
// counts the requests it saw.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tavrin::test {

class ThumbnailHttpServer : public QTcpServer {
public:
  int status = 200;
  QByteArray body;
  // Sent instead of the body's length when set (a server that claims more than it sends).
  qint64 claimedLength = -1;
  int requests = 0;

  ThumbnailHttpServer() {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = nextPendingConnection())
        serve(socket);
    });
  }
  QUrl url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path));
  }

private:
  void serve(QTcpSocket *socket) {
    auto *received = new QByteArray;
    connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
      delete received;
      socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      received->append(socket->readAll());
      if (!received->contains("\r\n\r\n"))
        return;
      received->clear();
      ++requests;
      const QByteArray payload = status == 200 ? body : QByteArray("missing");
      const qint64 length = claimedLength >= 0 ? claimedLength : payload.size();
      socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: image/png\r\n" +
                    "Content-Length: " + QByteArray::number(length) +
                    "\r\nConnection: close\r\n\r\n" + payload);
      if (claimedLength < 0)
        socket->disconnectFromHost();
    });
  }
};

// Counts the requests a loader makes, then lets them through.
class CountingNetwork : public QNetworkAccessManager {
public:
  int created = 0;

protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                               QIODevice *data) override {
    ++created;
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};

} // namespace tavrin::test
