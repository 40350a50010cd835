#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QWebSocket;

namespace meridale::e2e {

/// A real browser without a window (Debian's headless Chromium), driven over its DevTools
/// socket: for pages that must work as a person's browser sees them, content policy included.
class HeadlessBrowser {
 public:
  /// Why no browser can run here (not installed), or none.
  static std::optional<QString> unavailableReason();

  /// Starts the browser on an empty page of a private profile; `ready()` is false (and the test
  /// failed saying why) when it did not come up.
  HeadlessBrowser();
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  bool ready() const;
  /// The private profile's folder: every process of this browser names it.
  QString profilePath() const { return m_profile.path(); }
  /// Opens `url` and waits until it has loaded; false when it did not.
  bool open(const QString& url);
  /// Sets the value of the field `selector` finds, as typing would leave it.
  bool fill(const QString& selector, const QString& value);
  /// Clicks what `selector` finds and waits for the page it leads to; false when none loaded.
  bool clickAndWait(const QString& selector);
  /// The text the page shows.
  QString text();
  /// What the browser refused because of the page's content policy, one line each.
  const QStringList& policyViolations() const { return m_violations; }

 private:
  std::optional<nlohmann::json> call(const std::string& method, nlohmann::json params = {});
  std::optional<nlohmann::json> evaluate(const QString& expression);
  bool awaitLoad(int loadsBefore);
  void received(const QString& message);

  QTemporaryDir m_profile;
  QProcess m_process;
  std::unique_ptr<QWebSocket> m_socket;
  int m_nextId = 1;
  int m_loads = 0;
  std::map<int, nlohmann::json> m_answers;
  QStringList m_violations;
};

}  // namespace meridale::e2e
