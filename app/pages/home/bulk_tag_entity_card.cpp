/*
 * Keeps one child card in step with the home store: the constructor, a change of options and the
 * observer all end in rebuild(), which gathers fresh parameters and creates, updates or removes
 * the card.
 */
#include "app/pages/home/bulk_tag_entity_card.h"

#include <QVBoxLayout>

#include "app/pages/home/home_store.h"
#include "app/ui/tag_group_card/full_bulk_tag_entity_card.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

BulkTagEntityCard::BulkTagEntityCard(HomeStore& store, Box& settings,
                                     BulkTagEntityCardOptions options, QWidget* parent)
    : QWidget(parent), m_store(store), m_box(settings), m_options(std::move(options)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The first function names the store values rebuild() depends on; a further one read there must
  // be added here too, or its changes go unnoticed.
  m_observer = new WidgetObserver(
      this,
      [this] {
        (void)m_store.sortedEntities();
        (void)m_store.sharedAccount();
        (void)m_store.me();
      },
      [this] { rebuild(); });
  rebuild();
}

BulkTagEntityCard::~BulkTagEntityCard() = default;

void BulkTagEntityCard::setOptions(BulkTagEntityCardOptions options) {
  m_options = std::move(options);
  rebuild();
}

void BulkTagEntityCard::rebuild() {
  auto me = m_store.me();
  if (!me) {
    // Deleting the child also takes it out of the layout; the null pointer makes the next rebuild
    // with a user create a new card.
    delete m_card;
    m_card = nullptr;
    return;
  }
  const SharedValue<Account> account = m_store.sharedAccount();
  FullBulkTagEntityCardParams params{
      .tags = m_options.tags,
      .margin = m_options.margin,
      .borderRadius = m_options.borderRadius,
      .entities = m_store.sortedEntities(),
      .tagSlots = account ? account->tags() : TagSlots{},
      .me = std::move(*me),
      .timeControls = &m_store.timeControls(),
      .onHeaderTap = [this] { m_store.clearSelectedTags(); },
  };
  // An existing card takes the new parameters in place, so the layout gains a widget only when
  // there was none.
  if (m_card) return m_card->setParams(std::move(params));
  m_card = new FullBulkTagEntityCard(std::move(params), m_box, this);
  layout()->addWidget(m_card);
}

}  // namespace meridale
