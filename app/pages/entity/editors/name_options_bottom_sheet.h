#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "packages/core/entity.h"

class QLabel;

namespace meridale {

class AppManager;
class SelectionCard;
template <class T>
class Reaction;
template <class T>
class SharedValue;

/// The sheet that chooses where an entity's shown name comes from: a card for the source of
/// each of its links, in their order, then `custom`. The cards' names follow the stored
/// entity while the sheet is open; the set of cards does not.
class NameOptionsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardHeight = 64;

  struct Options {
    NameSource selectedSource = NameSource::custom;
    Entity entity;
    /// Null: the one in the service locator.
    QPointer<AppManager> appManager;
  };

  /// `parent` is the window's page the sheet opens over; show() passes it.
  explicit NameOptionsBottomSheet(Options options, QWidget* parent = nullptr);
  ~NameOptionsBottomSheet() override;

  /// Shows the sheet over `context`; the tapped card's source, or none when dismissed.
  static QCoro::Task<std::optional<NameSource>> show(QWidget* context, Options options);

  const std::vector<NameSource>& sources() const { return m_sources; }
  const Entity& entity() const { return *m_entity; }
  const std::vector<SelectionCard*>& cards() const { return m_cards; }
  /// The name shown on the card at `index`.
  QString cardName(std::size_t index) const;

 private:
  void refreshNames();

  NameSource m_selectedSource;
  // Held so it can be replaced: entities cannot be assigned.
  std::optional<Entity> m_entity;
  std::vector<NameSource> m_sources;
  std::vector<SelectionCard*> m_cards;
  std::vector<QLabel*> m_names;
  std::unique_ptr<Reaction<SharedValue<std::vector<Entity>>>> m_reaction;
};

/// The name source a link of `type` gives.
NameSource nameSourceOf(AssociationType type);

}  // namespace meridale
