#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/settings_boxes/settings_box.h"
#include "meridale_export.h"

class QVBoxLayout;

namespace meridale {

class BodyConstraintsWrapper;
class UrlBar;

/// The title strip at the top of every page: it reserves the window's title-bar space (the root
/// view's drag strip lies over it, so it takes no presses) and shows the product name.
class MERIDALE_EXPORT TitleStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kNameSize = 10;
  static constexpr double kNameSpacing = 4;
  static constexpr int kNameInset = 12;
  /// How far the name sits lower on macOS 26 and later.
  static constexpr int kNameDrop = 10;

  struct Options {
    std::optional<QColor> background;  // none = transparent
    std::optional<QColor> textColor;   // none = on-surface
  };

  explicit TitleStrip(Options options, QWidget* parent = nullptr);

  /// "MERIDALE" in the current language's catalogue.
  QString name() const;
  /// The rectangle the name is centred in.
  QRect nameRect() const;
  QFont nameFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options m_options;
};

/// The frame of every full page: the title strip, an optional app bar with its divider, the
/// developer URL bar while "show_url_bar" is on, and the body, all kept to the top centre of
/// wide windows. It sets the window title once, when it is made. A press on the body that no
/// control takes ends editing in the focused field.
class MERIDALE_EXPORT CustomScaffold : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QWidget* body = nullptr;  // taken over
    /// Taken over. Its size hint counts the title strip, as the adaptive app bar's does; it is
    /// shown below the strip at the rest of that height.
    QWidget* appBar = nullptr;
    std::optional<QString> systemTitle;     // none = the product name alone
    std::optional<QColor> backgroundColor;  // none = the theme's page background
    std::optional<QColor> titleColor;       // none = on-surface
    bool transparentTitleStrip = false;
    std::optional<QColor> titleStripColor;  // without transparentTitleStrip; none = no colour
    bool hideAppBarDivider = false;
    QMargins bodyInsets;  // start, top, end, bottom
    bool limitBodyWidth = false;
  };

  /// `settings` is the open "settings" box.
  CustomScaffold(Box& settings, Options options, QWidget* parent = nullptr);
  ~CustomScaffold() override;

  const Options& options() const { return m_options; }
  /// A new window title for the page (a rename): sent now when the page shows, and each time
  /// it shows again.
  void updateSystemTitle(const std::optional<QString>& title);
  /// The stored "show_url_bar".
  bool showUrlBar() const;

  TitleStrip* titleStrip() const { return m_strip; }
  /// The divider under the app bar; null without one.
  QWidget* divider() const { return m_divider; }
  /// The URL bar while it shows, else null.
  UrlBar* urlBar() const;
  /// The area around the body that takes presses no control takes.
  QWidget* bodyArea() const { return m_bodyArea; }
  BodyConstraintsWrapper* frame() const { return m_frame; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onSettingsChanged();
  void applyTheme();

  SettingsBox m_settings;
  Options m_options;
  BodyConstraintsWrapper* m_frame;
  bool m_shownBefore = false;
  QWidget* m_page;
  TitleStrip* m_strip;
  QWidget* m_divider = nullptr;
  QVBoxLayout* m_bodyColumn;
  QPointer<UrlBar> m_urlBar;
  QWidget* m_bodyArea;
};

}  // namespace meridale
