#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

#include "app/pages/settings/about/about_links.h"
#include "app/pages/settings/about/contact_card.h"
#include "app/pages/settings/app_version_info.h"

class QLabel;

namespace meridale {

class ButtonBase;
class GhostButton;

/// The about card: who made and wrote the application with their link pictures, the contact
/// buttons, the running version and the rights notice, then the privacy, terms and licence
/// buttons. A link whose address is empty is left out.
class AboutTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kMakerName = "Tollgrove";
  static constexpr const char* kMakerPicture = "assets/tollgrove_256x.png";

  /// `packageInfo` is asked once when the card is made; empty reads as unavailable.
  AboutTile(AboutLinks links, std::function<QCoro::Task<PackageInfo>()> packageInfo,
            QWidget* parent = nullptr);

  /// The maker's card first, then one per author.
  const QList<ContactCard*>& contactCards() const { return m_cards; }
  /// The rows around the cards, in the same order.
  const QList<QWidget*>& personRows() const { return m_personRows; }
  /// The contact buttons shown: e-mail, Discord, Bluesky, X, each when its address is set.
  const QList<ButtonBase*>& contactButtons() const { return m_contactButtons; }
  QLabel* versionChip() const { return m_versionChip; }
  /// Privacy and terms (when the product site is set) and the licences.
  const QList<GhostButton*>& legalButtons() const { return m_legalButtons; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  QWidget* heading(const QString& text);
  QWidget* personRow(const ContactImage& image, const QString& name, const QString& url);
  QWidget* contactGrid();
  void open(const QString& url);
  void applyVersion();

  AboutLinks m_links;
  PackageInfoState m_version;
  QWidget* m_content = nullptr;
  QList<ContactCard*> m_cards;
  QList<QWidget*> m_personRows;
  QList<ButtonBase*> m_contactButtons;
  QLabel* m_versionChip = nullptr;
  QList<GhostButton*> m_legalButtons;
};

}  // namespace meridale
