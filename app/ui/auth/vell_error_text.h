#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <optional>
#include <stdexcept>

class QLabel;

namespace meridale {

/// The phone flow's failure to read the SMS code by itself.
class SmsAutoresolutionError : public std::runtime_error {
 public:
  SmsAutoresolutionError() : std::runtime_error("SMS code auto-resolution failed") {}
};

/// The fixed English message of an authentication error code, or none for a code without one.
std::optional<QString> localizedErrorText(const std::string& code);

/// A failed flow's error as a message box in the error colour. An error with no known code and
/// no message reads "An unknown error occurred", and only then a tap opens its details.
class VellErrorText : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr double kTextSize = 14;

  explicit VellErrorText(std::exception_ptr error, QWidget* parent = nullptr);

  QString message() const;
  bool showsUnknownError() const;
  /// The error's full text, shown by the details dialog.
  QString detailsText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void openDetails();

  std::exception_ptr m_error;
  QLabel* m_label;
};

}  // namespace meridale
