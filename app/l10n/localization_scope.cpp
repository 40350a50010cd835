/*
 * Keeps everything that depends on one resolved locale in step for a widget tree: catalogue,
 * sign-in labels, toolkit texts, layout direction and, on request, Qt's own translations. The
 * constructor resolves and loads once; later a new choice or a LocaleChange event on the owner
 * leads to resolve(), which returns early while the resolved locale stays the same. Otherwise it
 * replaces the stored texts first and notifies afterwards, because widgets read them back through
 * the scope.
 */
#include "app/l10n/localization_scope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/sign_in_labels.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {

std::shared_ptr<const SignInViewLabels> signInLabelsFor(const AppLocale& locale) {
  const auto& delegate = VellFirebaseUILocalizationsDelegate::instance();
  if (delegate.isSupported(locale)) return delegate.load(locale);
  // Sharing ownership with an empty pointer gives a shared_ptr that never deletes its target,
  // which is needed because the defaults are a static object.
  return {std::shared_ptr<void>(), &SignInViewLabels::defaults()};
}

constexpr const char* kNoScope =
    "AppLocalizations.of was called for a widget without a LocalizationScope above it.";

}  // namespace

// Throws when no scope is found, while SignInViewLabels::of falls back to built-in English.
const AppLocalizations& AppLocalizations::of(const QWidget* widget) {
  if (const LocalizationScope* scope = LocalizationScope::find(widget))
    return scope->localizations();
  throw BadStateError(kNoScope);
}

// Members initialise in the header's order: m_chosen, then m_resolved, then the texts loaded from
// it. The locale parameter is already moved from by then, so the later initialisers read m_chosen.
LocalizationScope::LocalizationScope(QWidget* owner, std::optional<AppLocale> locale,
                                     QtTranslation qtTranslation)
    : QObject(owner),
      m_owner(owner),
      m_chosen(std::move(locale)),
      m_resolved(resolveAppLocale(m_chosen)),
      m_localizations(AppLocalizationsDelegate::instance().load(m_resolved)),
      m_signInLabels(signInLabelsFor(m_resolved)),
      m_toolkit(m_resolved),
      m_qtTranslation(qtTranslation) {
  AncestorLookup::provide(owner, this);
  owner->setLayoutDirection(textDirection());
  owner->installEventFilter(this);
  installQtTranslator();
}

LocalizationScope::~LocalizationScope() {
  if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator.get());
}

LocalizationScope* LocalizationScope::find(const QWidget* widget) {
  return AncestorLookup::find<LocalizationScope>(widget);
}

// The choice is stored even if it resolves to the current locale, since it also decides whether
// later platform changes count.
void LocalizationScope::setLocale(std::optional<AppLocale> locale) {
  m_chosen = std::move(locale);
  resolve();
}

bool LocalizationScope::eventFilter(QObject* watched, QEvent* event) {
  // Qt tells every widget when the system's locale settings change.
  if (watched == m_owner && event->type() == QEvent::LocaleChange && !m_chosen) resolve();
  // The base filter returns false, so the owner still handles the event itself.
  return QObject::eventFilter(watched, event);
}

void LocalizationScope::resolve() {
  const AppLocale resolved = resolveAppLocale(m_chosen);
  if (resolved == m_resolved) return;
  m_resolved = resolved;
  m_localizations = AppLocalizationsDelegate::instance().load(m_resolved);
  m_signInLabels = signInLabelsFor(m_resolved);
  m_toolkit = ToolkitLocalizations(m_resolved);
  // Qt sends LanguageChange by itself when a translator is installed or removed, so the new texts
  // must already be in place here.
  installQtTranslator();
  if (m_owner) {
    m_owner->setLayoutDirection(textDirection());
    QEvent languageChange(QEvent::LanguageChange);
    // Delivered synchronously, which is why the event may live on the stack.
    QCoreApplication::sendEvent(m_owner, &languageChange);
  }
  emit changed();
}

void LocalizationScope::installQtTranslator() {
  if (m_qtTranslation != QtTranslation::install) return;
  if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator.get());
  m_qtTranslator.reset();
  auto translator = std::make_unique<QTranslator>();
  // Qt's translations fall back from "zh_Hant" to zh_TW and so on; English needs none.
  const QLocale qtLocale(m_resolved.toString());
  // If loading fails, m_qtTranslator stays null and the candidate is deleted on return, leaving
  // Qt's source texts.
  if (m_resolved.language() != u"en" &&
      translator->load(qtLocale, "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
  }
}

}  // namespace meridale
