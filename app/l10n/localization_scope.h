#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "app/l10n/app_locale.h"
#include "app/l10n/toolkit_localizations.h"

class QTranslator;
class QWidget;

namespace meridale {

class AppLocalizations;
class SignInViewLabels;

/// The catalogue, toolkit texts and text direction of a widget tree. The root view places one
/// for the whole application; an off-screen renderer places its own. Widgets find it with
/// AppLocalizations::of and re-read their texts on QEvent::LanguageChange, which the scope sends
/// through its tree whenever the resolved locale changes.
class LocalizationScope : public QObject {
  Q_OBJECT

 public:
  /// Whether the scope also installs Qt's own translations (qtbase) for its language. Only the
  /// application's root scope does: Qt's translators are process-wide.
  enum class QtTranslation { none, install };

  /// Places the scope on owner (it dies with it) for the supported locale that the selection
  /// rule picks for locale followed by the platform's preferred locales; with no locale the
  /// scope follows the platform, also when it changes.
  LocalizationScope(QWidget* owner, std::optional<AppLocale> locale,
                    QtTranslation qtTranslation = QtTranslation::none);
  ~LocalizationScope() override;

  /// The scope on widget or nearest above it, or nullptr.
  static LocalizationScope* find(const QWidget* widget);

  /// The catalogue of the resolved locale. The reference stays valid until the locale changes.
  const AppLocalizations& localizations() const { return *m_localizations; }
  const ToolkitLocalizations& toolkit() const { return m_toolkit; }
  /// The sign-in views' labels of the resolved locale; valid until the locale changes.
  const SignInViewLabels& signInLabels() const { return *m_signInLabels; }
  /// The resolved locale: one of appSupportedLocales.
  AppLocale locale() const { return m_resolved; }
  /// Right to left for ar, he and ur; the owner's layout direction follows it.
  Qt::LayoutDirection textDirection() const { return m_toolkit.textDirection(); }

  /// Sets the chosen locale (none follows the platform) and reloads when the resolved locale
  /// changes.
  void setLocale(std::optional<AppLocale> locale);

 signals:
  /// The resolved locale changed; the catalogue is already the new one.
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void resolve();
  void installQtTranslator();

  QPointer<QWidget> m_owner;
  std::optional<AppLocale> m_chosen;
  AppLocale m_resolved;
  std::shared_ptr<const AppLocalizations> m_localizations;
  std::shared_ptr<const SignInViewLabels> m_signInLabels;
  ToolkitLocalizations m_toolkit;
  QtTranslation m_qtTranslation;
  std::unique_ptr<QTranslator> m_qtTranslator;
};

}  // namespace meridale
