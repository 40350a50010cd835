#pragma once

#include <QWidget>

#include "app/pages/entity/editors/contact_link_card.h"

namespace meridale {

/// The associations section of the edit page: its title, a description at half opacity and
/// the contact link card.
class AssociationsView : public QWidget {
  Q_OBJECT
 public:
  AssociationsView(ContactLinkPtr link, ContactChanged onChanged, ContactLinkServices services,
                   QWidget* parent = nullptr);

  void setLink(ContactLinkPtr link) { m_card->setLink(std::move(link)); }
  ContactLinkCard* card() const { return m_card; }

 private:
  ContactLinkCard* m_card;
};

}  // namespace meridale
