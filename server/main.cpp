/*
 * Runs the cloud server as a process, or publishes one changelog record and ends. Settings are
 * read from the command line first and the environment second, checked, and gathered into one
 * options object, from which the server is built once the database answers. Errors on the way are
 * thrown up to main, which prints them and ends with status 1. The SIGTERM handler and the rest of
 * the process share one flag: the wait for the database polls it before the event loop runs, and a
 * timer polls it afterwards.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/cloud_server.h"
#include "server/document_storage.h"
#include "meridale_config.h"
#include "server/pg_connection.h"

namespace {

// Written by the SIGTERM handler in main, so it has the type the language lets a handler store to.
// It goes from 0 to 1 and is not set back.
volatile std::sig_atomic_t g_stopping = 0;

constexpr const char* kDescriptorLimitKept =
    "meridale-cloud: could not raise the descriptor limit; serving within the one it has";

// Every connection is a descriptor: the soft limit goes up to the hard one.
void raiseDescriptorLimit() {
  struct rlimit limit {};
  const bool known = ::getrlimit(RLIMIT_NOFILE, &limit) == 0;
  // With the soft limit already at the hard one there is nothing to raise.
  if (known && limit.rlim_cur >= limit.rlim_max) return;
  // With a soft limit of 1024 and a hard one of 4096, the soft one becomes 4096. The hard limit
  // stays as it was, so this needs no privileges.
  limit.rlim_cur = limit.rlim_max;
  // When the limit could not be read, the first test short-circuits and the zeroed struct is never
  // handed to setrlimit. A failure costs a line in the log, not the start.
  if (!known || ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
    std::cerr << kDescriptorLimitKept << std::endl;
}

// The server, once the database answers: while it is down, read-only or full, or the schema
// step met another server's locks, it is tried again after 1, 2, 4 … up to 30 s.
std::unique_ptr<meridale::CloudServer> startWhenTheDatabaseIsUp(
    const meridale::CloudServer::Options& options) {
  std::chrono::milliseconds pause{1000};
  while (true) {
    try {
      return std::make_unique<meridale::CloudServer>(options);
    } catch (const meridale::PgError& error) {
      // An error that waiting cannot cure, such as a wrong password reported with its own
      // SQLSTATE, leaves the loop and ends the process through main's handler. An error without a
      // SQLSTATE, as from a refused connection, counts as worth waiting for.
      if (!meridale::isWorthWaitingFor(error)) throw;
      std::cerr << "meridale-cloud: waiting for the database (trying again in "
                << pause.count() / 1000 << " s): " << error.what() << std::endl;
    }
    // Sleeps in slices of 100 ms because the event loop is not running yet and nothing else would
    // notice SIGTERM. One long sleep could hold up a stop by as much as 30 s.
    for (auto waited = std::chrono::milliseconds(0); waited < pause && !g_stopping;
         waited += std::chrono::milliseconds(100))
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Null means that a stop was asked for, not that the start failed; main turns it into exit
    // status 0.
    if (g_stopping) return nullptr;
    // After 16 s the doubled pause would be 32 s and is cut to 30. The template argument is
    // spelled out because the two durations differ in type.
    pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(30));
  }
}

// The operator's setting: the option, else the environment variable of the same meaning.
QString setting(const QCommandLineParser& parser, const QString& option, const char* variable) {
  // An option given with an empty value still wins over the variable, so it can blank out what the
  // environment sets.
  if (parser.isSet(option)) return parser.value(option);
  // An unset variable gives an empty string, the same as one set to nothing; callers test for
  // empty to apply a default or to refuse.
  return qEnvironmentVariable(variable);
}

// The signing key from a file only its owner may read; a key others can read is refused,
// since it would let them sign in as anyone.
QByteArray readSigningKey(const QString& path) {
  struct stat info {};
  const QByteArray native = QFile::encodeName(path);
  if (::stat(native.constData(), &info) != 0)
    throw std::runtime_error("The signing key file " + path.toStdString() + " is missing.");
  // The mask covers all permission bits of group and others: 0600 & 077 is 0 and passes, while
  // 0640 & 077 is 040 and is refused. Write and execute bits count too, not just read.
  if ((info.st_mode & 077) != 0)
    throw std::runtime_error("The signing key file " + path.toStdString() +
                             " must be readable by its owner only (chmod 600).");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Could not read the signing key file " + path.toStdString() + ".");
  return QByteArray::fromBase64(file.readAll().trimmed());
}

// `publish-changelog FILE`: the changelog record the build writes (generated/changelog.json),
// published as the document of its version in "changelogs", which users may not write.
int publishChangelog(const std::string& databaseUrl, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Could not read the changelog file " + path.toStdString() + ".");
  // With exceptions turned off, malformed JSON gives a discarded value that is not an object, so
  // it meets the same message below as a record with missing fields.
  const auto record = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
  // The object test must come first, since value() throws on anything else. A missing field reads
  // as null and fails its type test.
  const bool wellFormed = record.is_object() &&
                          record.value("version", nlohmann::ordered_json()).is_string() &&
                          record.value("body", nlohmann::ordered_json()).is_string() &&
                          record.value("date", nlohmann::ordered_json()).is_number_integer();
  // The version names the document, so an empty one is refused. It is looked up only after the
  // checks above have shown that it exists.
  if (!wellFormed || record["version"].get<std::string>().empty())
    throw std::runtime_error(path.toStdString() +
                             " is not a changelog record ({\"date\": ms, \"version\", \"body\"}).");
  const std::string version = record["version"];
  // Connects once, without the server's waiting loop: a database that is down fails the command at
  // once, so the operator or build script sees it.
  meridale::PgConnection db(databaseUrl);
  meridale::DocumentStorage documents(db);
  documents.publish("changelogs", version,
                    {{"date", record["date"]}, {"version", version}, {"body", record["body"]}});
  std::cout << "Published the changelog of version " << version << "." << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("meridale-cloud");
  QCoreApplication::setApplicationVersion(MERIDALE_VERSION);
  // Writing to a socket whose peer has gone raises SIGPIPE, which by default ends the process.
  // Ignored, the write fails with an error instead and one lost client cannot stop the server.
  std::signal(SIGPIPE, SIG_IGN);
  // A signal handler may only set a flag: quitting from it could deadlock inside Qt.
  std::signal(SIGTERM, [](int) { g_stopping = 1; });
  raiseDescriptorLimit();

  QCommandLineParser parser;
  parser.setApplicationDescription("Meridale's cloud server on PostgreSQL.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {"database", "libpq connection string or URI (MERIDALE_CLOUD_DATABASE_URL).", "url"},
      {"address", "Address to listen on (MERIDALE_CLOUD_ADDRESS, default 127.0.0.1).", "address"},
      {"port", "Port to listen on, 0 for a free one (MERIDALE_CLOUD_PORT, default 8787).", "port"},
      {"certificate", "TLS certificate, PEM (MERIDALE_CLOUD_TLS_CERTIFICATE).", "path"},
      {"key", "TLS private key, PEM (MERIDALE_CLOUD_TLS_KEY).", "path"},
      {"signing-key-file",
       "Base64 key identity tokens are signed with, mode 0600 (MERIDALE_CLOUD_SIGNING_KEY_FILE).",
       "path"},
      {"smtp-url",
       "Mail server, smtps://host:port or smtp://host:port with STARTTLS"
       " (MERIDALE_CLOUD_SMTP_URL).",
       "url"},
      {"smtp-credentials",
       "File of mode 0600 with the SMTP user and password on two lines"
       " (MERIDALE_CLOUD_SMTP_CREDENTIALS).",
       "path"},
      {"mail-from", "Sender of the mails (MERIDALE_CLOUD_MAIL_FROM).", "address"},
      {"public-origin",
       "The server's https address as people reach it; the mails link to its pages"
       " (MERIDALE_CLOUD_PUBLIC_ORIGIN).",
       "url"},
      {"trusted-proxy",
       "Address of a reverse proxy whose X-Real-IP header names the client; repeatable"
       " (MERIDALE_CLOUD_TRUSTED_PROXIES, comma-separated).",
       "address"},
      {"google-client-id",
       "Client identifier of the app's Google sign-in, the audience of the tokens it accepts;"
       " unset: no Google sign-in (MERIDALE_CLOUD_GOOGLE_CLIENT_ID).",
       "id"},
      {"google-discovery-url",
       "OpenID discovery document of Google sign-in (MERIDALE_CLOUD_GOOGLE_DISCOVERY_URL,"
       " default Google's).",
       "url"},
      {"unused-anonymous-hours",
       "Hours after which an anonymous account no device came back to is removed"
       " (MERIDALE_CLOUD_UNUSED_ANONYMOUS_HOURS, default 24, at least 1).",
       "hours"},
      {"mail-folder",
       "Development only, without --smtp-url: folder the mails are written to instead"
       " (MERIDALE_CLOUD_MAIL_FOLDER).",
       "path"},
  });
  parser.addPositionalArgument("command",
                               "Leave out to serve; \"publish-changelog FILE\" publishes the "
                               "changelog record FILE (the build's generated/changelog.json).",
                               "[publish-changelog FILE]");
  // Ends the process itself for --help, --version and options it does not know, so the code below
  // sees only a command line that parsed.
  parser.process(app);

  try {
    meridale::CloudServer::Options options;
    // Read before everything else because both ways of running need it, and publish-changelog
    // needs nothing more: it works without a signing key or mail settings.
    options.databaseUrl = setting(parser, "database", "MERIDALE_CLOUD_DATABASE_URL").toStdString();
    if (options.databaseUrl.empty()) throw std::runtime_error("No database URL is set.");
    const QStringList command = parser.positionalArguments();
    if (!command.isEmpty()) {
      if (command.size() != 2 || command[0] != "publish-changelog")
        throw std::runtime_error("Unknown command; the one command is publish-changelog FILE.");
      return publishChangelog(options.databaseUrl, command[1]);
    }
    const QString address = setting(parser, "address", "MERIDALE_CLOUD_ADDRESS");
    options.address = QHostAddress(address.isEmpty() ? QStringLiteral("127.0.0.1") : address);
    // Only literal IP addresses parse; a host name is not looked up and ends here.
    if (options.address.isNull())
      throw std::runtime_error("The address " + address.toStdString() + " is not valid.");
    const QString port = setting(parser, "port", "MERIDALE_CLOUD_PORT");
    bool portOk = true;
    // The conversion takes 0 to 65535, so 70000 or "http" clears portOk. An empty setting skips
    // the conversion, which is why portOk starts as true.
    options.port = port.isEmpty() ? 8787 : port.toUShort(&portOk);
    if (!portOk) throw std::runtime_error("The port " + port.toStdString() + " is not valid.");
    options.certificatePath = setting(parser, "certificate", "MERIDALE_CLOUD_TLS_CERTIFICATE");
    options.keyPath = setting(parser, "key", "MERIDALE_CLOUD_TLS_KEY");
    const QString keyFile = setting(parser, "signing-key-file", "MERIDALE_CLOUD_SIGNING_KEY_FILE");
    if (keyFile.isEmpty()) throw std::runtime_error("No signing key file is set.");
    options.signingKey = readSigningKey(keyFile);
    options.mail.smtpUrl = setting(parser, "smtp-url", "MERIDALE_CLOUD_SMTP_URL");
    options.mail.smtpCredentialsPath =
        setting(parser, "smtp-credentials", "MERIDALE_CLOUD_SMTP_CREDENTIALS");
    // Assigned only when set, so that an empty setting does not wipe the default sender the
    // options may carry.
    if (const QString from = setting(parser, "mail-from", "MERIDALE_CLOUD_MAIL_FROM");
        !from.isEmpty())
      options.mail.from = from;
    options.publicOrigin = setting(parser, "public-origin", "MERIDALE_CLOUD_PUBLIC_ORIGIN");
    options.mailFolder = setting(parser, "mail-folder", "MERIDALE_CLOUD_MAIL_FOLDER");
    options.googleClientId = setting(parser, "google-client-id", "MERIDALE_CLOUD_GOOGLE_CLIENT_ID");
    const QString discovery =
        setting(parser, "google-discovery-url", "MERIDALE_CLOUD_GOOGLE_DISCOVERY_URL");
    options.googleDiscoveryUrl =
        QUrl(discovery.isEmpty()
                 ? QStringLiteral("https://accounts.google.com/.well-known/openid-configuration")
                 : discovery);
    if (options.mail.smtpUrl.isEmpty() && options.mailFolder.isEmpty())
      throw std::runtime_error("Neither an SMTP server nor a mail folder is set.");

    if (const QString hours =
            setting(parser, "unused-anonymous-hours", "MERIDALE_CLOUD_UNUSED_ANONYMOUS_HOURS");
        !hours.isEmpty()) {
      bool ok = false;
      const int value = hours.toInt(&ok);
      // Both text that is no number and values below 1 are refused; an unset option never gets
      // here and leaves the options' own value in place.
      if (!ok || value < 1)
        throw std::runtime_error("The unused anonymous account hours " + hours.toStdString() +
                                 " are not a whole number of at least 1.");
      // Widened before multiplying: 24 hours are 86,400,000 ms, but from 597 hours on the product
      // (2,149,200,000) no longer fits a 32-bit int.
      options.unusedAnonymousAccountMs = qint64(value) * 3600 * 1000;
    }

    options.trustedProxies = parser.values("trusted-proxy");
    // The variable is read only when no option was given; the two lists are not merged.
    if (options.trustedProxies.isEmpty())
      options.trustedProxies =
          qEnvironmentVariable("MERIDALE_CLOUD_TRUSTED_PROXIES").split(',', Qt::SkipEmptyParts);
    for (QString& proxy : options.trustedProxies) {
      const QHostAddress parsed(proxy.trimmed());
      if (parsed.isNull())
        throw std::runtime_error("The proxy address " + proxy.toStdString() + " is not valid.");
      proxy = parsed.toString();
    }

    // Blocks until the database answers. The server is declared after app and so destroyed before
    // it, while Qt's application object still exists.
    const auto server = startWhenTheDatabaseIsUp(options);
    if (!server) return 0;
    // Scripts and tests wait for this line to know the port.
    std::cout << "meridale-cloud listening on port " << server->port() << std::endl;
    QTimer stopWatch;
    // Quits from the event loop, where that is allowed, within about 100 ms of the handler setting
    // the flag. A SIGTERM that came just before the timer started is still seen at its first tick.
    QObject::connect(&stopWatch, &QTimer::timeout, [] {
      if (g_stopping) QCoreApplication::quit();
    });
    stopWatch.start(100);
    return app.exec();
  } catch (const std::exception& error) {
    std::cerr << "meridale-cloud: " << error.what() << std::endl;
    return 1;
  }
}
