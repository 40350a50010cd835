#pragma once

#include <QWidget>
#include <any>
#include <functional>
#include <optional>

#include "app/l10n/error_screen_variants.h"
#include "app/settings_boxes/settings_box.h"

class QLabel;

namespace meridale {

class VellTextButton;

/// Shown in place of content that failed to load: the broken hourglass, a playful title and
/// message drawn once for the screen's life, the error text when there is one, and "Go Back"
/// and "Try Again" when their actions are set. Texts follow language changes.
class ErrorScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kPicture = ":/assets/broken_hourglass.png";
  static constexpr int kPictureSize = 84;

  struct Options {
    /// Shown in a detail box only when it holds a QString or std::string.
    std::any error;
    std::function<void()> onRetry;
    std::function<void()> onGoBack;
    /// Wraps the screen in a page scaffold with its default options.
    bool showScaffold = false;
    /// None draws both from the system; tests pass seeded ones.
    std::optional<ErrorScreenVariants> variants;
  };

  /// `settings` is the open "settings" box (native digits, the scaffold's URL bar).
  ErrorScreen(Box& settings, Options options, QWidget* parent = nullptr);

  const ErrorScreenVariants& variants() const { return m_variants; }
  QLabel* titleLabel() const { return m_title; }
  QLabel* messageLabel() const { return m_message; }
  /// The error text's box; null when the error is not text.
  QWidget* detailBox() const { return m_detail; }
  VellTextButton* goBackButton() const { return m_goBack; }
  VellTextButton* retryButton() const { return m_retry; }
  /// The row of buttons; null without actions.
  QWidget* buttonRow() const { return m_buttons; }

  /// The picture in `color`, `size` logical pixels square at `devicePixelRatio`.
  static QPixmap tintedPicture(const QColor& color, int size, double devicePixelRatio);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  SettingsBox m_settings;
  Options m_options;
  ErrorScreenVariants m_variants;
  QWidget* m_column;
  QLabel* m_picture;
  QLabel* m_title;
  QLabel* m_message;
  QWidget* m_detail = nullptr;
  QLabel* m_detailText = nullptr;
  QWidget* m_buttons = nullptr;
  VellTextButton* m_goBack = nullptr;
  QLabel* m_goBackLabel = nullptr;
  VellTextButton* m_retry = nullptr;
  QLabel* m_retryLabel = nullptr;
};

}  // namespace meridale
