#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/pages/entity/editors/picture_services.h"
#include "packages/core/contact_link.h"

class QLabel;

namespace meridale {

class CirclePicture;
class ContactsService;
class SecondaryButton;
class VellWell;

using ContactLinkPtr = std::shared_ptr<const ContactLink>;
/// Gets a new link, or null to unlink; completes with whether the change was stored.
using ContactChanged = std::function<QCoro::Task<bool>(ContactLinkPtr link)>;

/// What the card talks to.
struct ContactLinkServices {
  /// The address book; must be set.
  ContactsService* contacts = nullptr;
  /// The upload of the contact's picture and its removal; empty members mean the app's own.
  PictureServices pictures;
};

/// The entity's address-book link: the linked contact with an unlink button, or, without a
/// link, a well that picks a contact, uploads its picture and hands the new link on.
class ContactLinkCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPictureSize = 40;

  ContactLinkCard(ContactLinkPtr link, ContactChanged onChanged, ContactLinkServices services,
                  QWidget* parent = nullptr);

  /// The page's rebuild with its selected link.
  void setLink(ContactLinkPtr link);
  const ContactLinkPtr& link() const { return m_link; }

  /// Checks the permission, lets the user pick a contact, reads it, uploads its picture and
  /// calls back with the new link. Never fails outward: a failure is printed and nothing is
  /// linked. Presses while one runs are ignored.
  QCoro::Task<> pickContact();
  bool isPicking() const { return m_picking; }

  /// Null while a link shows.
  VellWell* importWell() const { return m_well; }
  /// Null without a link.
  SecondaryButton* unlinkButton() const { return m_unlink; }
  QLabel* nameLabel() const { return m_name; }
  CirclePicture* picture() const { return m_picture; }

 private:
  void rebuild();
  QWidget* buildLinked();
  QWidget* buildImportWell();
  QCoro::Task<> pickAndLink();
  QCoro::Task<> followLinkWrite(QCoro::Task<bool> write, std::optional<std::string> uploaded);

  ContactLinkPtr m_link;
  ContactChanged m_onChanged;
  ContactLinkServices m_services;
  bool m_picking = false;
  QWidget* m_content = nullptr;
  VellWell* m_well = nullptr;
  SecondaryButton* m_unlink = nullptr;
  QLabel* m_name = nullptr;
  CirclePicture* m_picture = nullptr;
};

}  // namespace meridale
