#pragma once

#include <QList>
#include <QWidget>

#include "app/pages/settings/about/shipped_licenses.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace meridale {

class SettingsNavTile;
class VellBackButton;

/// The licence browser: a header with the application's icon, name, version and rights
/// notice over the list of shipped packages; a package opens its licence texts, and the back
/// control returns to the list, or from the list leaves the page.
class LicenseBrowser : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 64;

  struct Options {
    QString applicationName;
    QString applicationVersion;
    /// An application asset, shown at 64 by 64.
    QString applicationIcon;
    QString applicationLegalese;
    QList<ShippedLicense> licenses;
  };

  explicit LicenseBrowser(Options options, QWidget* parent = nullptr);

  void setApplicationVersion(const QString& version);
  /// Shows the texts of the package at `index` of the list.
  void openLicense(int index);
  void showList();

  QLabel* versionLabel() const { return m_version; }
  QLabel* legaleseLabel() const { return m_legalese; }
  /// One row per package, in list order.
  const QList<SettingsNavTile*>& rows() const { return m_rows; }
  /// The licence texts shown; meaningful while a package is open.
  QPlainTextEdit* licenseText() const { return m_text; }
  QLabel* licenseTitle() const { return m_licenseTitle; }
  bool showsLicense() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildList();
  QWidget* buildDetail();
  void applyTheme();

  Options m_options;
  QStackedWidget* m_pages;
  QLabel* m_name = nullptr;
  QLabel* m_version = nullptr;
  QLabel* m_legalese = nullptr;
  QList<SettingsNavTile*> m_rows;
  QLabel* m_licenseTitle = nullptr;
  QLabel* m_licenseVersion = nullptr;
  QPlainTextEdit* m_text = nullptr;
};

}  // namespace meridale
