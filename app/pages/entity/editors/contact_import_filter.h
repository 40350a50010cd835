#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "packages/core/contact_link.h"

namespace meridale {

class ContactPhotoChoice;
class PrimaryButton;
class SelectionCard;

/// What the user takes over from a just-linked contact.
struct ContactImportChoice {
  bool setName = false;
  bool setPhoto = false;
  friend bool operator==(const ContactImportChoice&, const ContactImportChoice&) = default;
};

/// The sheet shown after a contact was linked: two switches, the contact's picture (only when
/// the link has one) and its name, both on at start. "Continue" answers both false, "Set as
/// defaults" the switches; closing answers none.
class ContactImportFilter : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPhotoSize = 56;
  static constexpr qint64 kSwitchMs = 200;

  /// `parent` is the window's page the sheet opens over; show() passes it.
  explicit ContactImportFilter(std::shared_ptr<const ContactLink> link, QWidget* parent = nullptr);

  /// Shows the sheet over `context`; the answer, or none when it was closed without one.
  static QCoro::Task<std::optional<ContactImportChoice>> show(
      QWidget* context, std::shared_ptr<const ContactLink> link);

  bool photoSwitch() const { return m_setPhoto; }
  bool nameSwitch() const { return m_setName; }
  void flipPhoto();
  void flipName();

  /// Null when the link has no picture.
  QWidget* photoChoice() const;
  SelectionCard* nameChoice() const { return m_name; }
  QWidget* nameLabel() const { return m_nameLabel; }
  QWidget* continueButton() const { return m_continue; }
  PrimaryButton* setAsDefaultsButton() const { return m_setAsDefaults; }

 private:
  void refreshDefaultsButton();

  std::shared_ptr<const ContactLink> m_link;
  bool m_setPhoto;
  bool m_setName = true;
  ContactPhotoChoice* m_photo = nullptr;
  SelectionCard* m_name = nullptr;
  QWidget* m_nameLabel = nullptr;
  QWidget* m_continue = nullptr;
  PrimaryButton* m_setAsDefaults = nullptr;
};

}  // namespace meridale
