#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/l10n/locale_preference.h"

class QLineEdit;
class QVBoxLayout;

namespace meridale {

class AppLocalizations;
class LocaleController;

/// What the language list shows for one query.
struct LanguageRows {
  bool showSystem = false;
  /// The matching languages in display order.
  std::vector<LocalePreference> languages;
  /// The closing note follows the languages when there are any.
  bool showClosingNote() const { return !languages.empty(); }
  bool isEmpty() const { return !showSystem && languages.empty(); }
};

/// The query a search text stands for: trimmed and lower-cased.
QString languageQuery(const QString& text);
/// The rows for `query` in the catalogue `l10n`: the languages that match it, ordered by their
/// second name (else the display name) compared by UTF-16 code units, and whether the system
/// choice matches.
LanguageRows filterLanguages(const QString& query, const AppLocalizations& l10n);
/// Whether the system row carries the "System Default" badge: its name in `l10n` is not
/// already "system default".
bool showsSystemBadge(const AppLocalizations& l10n);

/// The searchable sheet of the system choice and the 51 languages. Choosing a row sets it on
/// the LocaleController, then closes the sheet.
class LanguageSelectionSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kBadgeText = "System Default";

  struct Options {
    /// Null means the one above the sheet's context.
    LocaleController* localeController = nullptr;
    /// The address "Contact Us" writes to; empty leaves the button out.
    QString contactEmail;
    /// Opens a mail address; null means the desktop's handler.
    std::function<bool(const QUrl&)> openUrl;
  };

  /// Opens the sheet over `context` and completes when it closes. Without options the locale
  /// controller above `context` and the build's contact address are used.
  static QCoro::Task<> show(QWidget* context);
  static QCoro::Task<> show(QWidget* context, Options options);

  explicit LanguageSelectionSheet(Options options, QWidget* parent = nullptr);

  QString query() const { return m_query; }
  const LanguageRows& rows() const { return m_rows; }
  QLineEdit* searchField() const { return m_search; }
  /// The row widgets in order (system first when shown); each is a tappable well.
  const std::vector<QWidget*>& rowWidgets() const { return m_rowWidgets; }
  /// The closing note, or the empty message; null when not shown.
  QWidget* closingNote() const { return m_closingNote; }
  QWidget* emptyMessage() const { return m_empty; }
  /// Asks for all the height the sheet may take: the list scrolls inside it.
  QSize sizeHint() const override { return {400, 4000}; }
  /// Chooses `choice` as a tap on its row does.
  QCoro::Task<> choose(LocalePreference choice);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void onTextChanged(const QString& text);
  void refilter();
  void rebuildList();
  QWidget* buildRow(std::optional<LocalePreference> language);
  QWidget* buildClosingNote();
  QWidget* divider();
  LocaleController* controller() const;
  void retranslateHeader();
  void contactUs();

  Options m_options;
  QString m_query;
  LanguageRows m_rows;
  QWidget* m_title = nullptr;
  QLineEdit* m_search = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  std::vector<QWidget*> m_rowWidgets;
  QWidget* m_closingNote = nullptr;
  QWidget* m_empty = nullptr;
  bool m_built = false;
};

}  // namespace meridale
