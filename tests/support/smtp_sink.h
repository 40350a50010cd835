#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace meridale::test {

// An SMTP server on loopback that takes every message and keeps it, for tests to read what a
// sender mailed. Plain text only (no STARTTLS offered); it answers on the event loop of the
// thread that made it.
class SmtpSink {
 public:
  struct Mail {
    QByteArray from;
    std::vector<QByteArray> recipients;
    // As received, dot-stuffing undone, CRLF line ends.
    QByteArray data;

    // The plain-text part's line that holds an action link, or empty.
    QString actionLink() const {
      static const QRegularExpression link(R"(^(\S*oobCode=\S+)\r?$)",
                                           QRegularExpression::MultilineOption);
      return link.match(QString::fromUtf8(data)).captured(1);
    }
  };

  SmtpSink() {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) serve(socket);
    });
  }

  quint16 port() const { return m_server.serverPort(); }
  QString url() const { return QString("smtp://127.0.0.1:%1").arg(port()); }
  const std::vector<Mail>& mails() const { return m_mails; }
  // Senders still connected: one that sent its mail may yet wait for the answer to its QUIT.
  int openSessions() const { return m_open; }
  // Refuse every message with a lasting failure (5xx) while set.
  void setRefusing(bool refusing) { m_refusal = refusing ? "554 refused" : QByteArray(); }
  // Refuse every message with a passing failure (4xx) while set.
  void setDeferring(bool deferring) { m_refusal = deferring ? "451 try later" : QByteArray(); }

 private:
  struct Session {
    Mail mail;
    QByteArray buffer;
    bool inData = false;
  };

  void serve(QTcpSocket* socket) {
    auto session = std::make_shared<Session>();
    ++m_open;
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      --m_open;
      socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [this, socket, session] { read(socket, *session); });
    socket->write("220 sink ESMTP\r\n");
  }

  void read(QTcpSocket* socket, Session& session) {
    session.buffer += socket->readAll();
    qsizetype end;
    while ((end = session.buffer.indexOf("\r\n")) >= 0) {
      const QByteArray line = session.buffer.left(end);
      session.buffer.remove(0, end + 2);
      if (session.inData) {
        if (line == ".") {
          session.inData = false;
          if (!m_refusal.isEmpty()) {
            socket->write(m_refusal + "\r\n");
          } else {
            m_mails.push_back(session.mail);
            socket->write("250 taken\r\n");
          }
          session.mail = {};
        } else {
          session.mail.data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
        }
        continue;
      }
      const QByteArray verb = line.left(4).toUpper();
      if (verb == "EHLO") {
        socket->write("250-sink\r\n250-8BITMIME\r\n250 SIZE 10000000\r\n");
      } else if (verb == "HELO" || verb == "NOOP" || verb == "RSET") {
        if (verb == "RSET") session.mail = {};
        socket->write("250 ok\r\n");
      } else if (line.toUpper().startsWith("MAIL FROM:")) {
        session.mail.from = line.mid(10).trimmed();
        socket->write("250 ok\r\n");
      } else if (line.toUpper().startsWith("RCPT TO:")) {
        session.mail.recipients.push_back(line.mid(8).trimmed());
        socket->write("250 ok\r\n");
      } else if (verb == "DATA") {
        session.inData = true;
        socket->write("354 go on\r\n");
      } else if (verb == "QUIT") {
        socket->write("221 bye\r\n");
        socket->disconnectFromHost();
        return;
      } else {
        socket->write("502 not here\r\n");
      }
    }
  }

  QTcpServer m_server;
  std::vector<Mail> m_mails;
  QByteArray m_refusal;
  int m_open = 0;
};

}  // namespace meridale::test
