#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

class QWidget;

namespace meridale {

/// Opens outside addresses (a web page, a new mail) for the widgets below the one it is
/// provided on. Without one provided, addresses go to the desktop's handler.
class UrlOpener : public QObject {
  Q_OBJECT
 public:
  /// Answers whether the address was opened.
  using Open = std::function<bool(const QUrl&)>;

  /// An empty `open` hands addresses to the desktop.
  explicit UrlOpener(Open open = {}, QObject* parent = nullptr);

  bool open(const QUrl& url) const;

  /// The opener provided above `widget`, else the desktop's.
  static UrlOpener* of(const QWidget* widget);

 private:
  Open m_open;
};

}  // namespace meridale
