#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace meridale {

class AnimatedEffect;
class AppManager;
class FormattedLineEdit;
class TagChip;
class VellIconButton;
template <class T>
class Reaction;
template <class T>
class SharedValue;
class Account;

/// The field's text as a tag would be stored: trimmed and lower-cased, then without leading
/// and trailing "-"; none when nothing is left. The pages use it for a tag left in the field.
std::optional<std::string> normalizeTagName(const QString& text);

/// Edits the tags of one entity: a field for a new tag and a chip for every tag known in the
/// account or chosen here, with its number of uses. Stores nothing: every new selection goes
/// to `onChanged`, and the page passes it back with setTags. `parent` must already sit under
/// the window's theme and language.
class TagsSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxTagLength = 30;

  struct Options {
    /// The selection, in the order the tags were added.
    std::vector<std::string> tags;
    std::function<void(const std::vector<std::string>& tags)> onChanged;
    /// The entity whose stored tag slot the selection stands in for in the counts.
    std::string entityId;
    /// Null: the one in the service locator.
    QPointer<AppManager> appManager;
  };

  explicit TagsSection(Options options, QWidget* parent = nullptr);
  ~TagsSection() override;

  /// The page's rebuild with its new selection.
  void setTags(std::vector<std::string> tags);
  const std::vector<std::string>& tags() const { return m_tags; }

  /// The tag field; its text is the page's pending tag.
  FormattedLineEdit* field() const { return m_field; }
  VellIconButton* addButton() const { return m_add; }
  /// Adds the typed tag to the selection, or removes it when selected, and clears the field.
  void onSubmit();

  /// The chips' tags, in their order.
  std::vector<std::string> knownTags() const { return m_order; }
  TagChip* chip(const std::string& tag) const;
  /// The count shown on the tag's chip, or none.
  std::optional<int> shownCount(const std::string& tag) const;

 private:
  struct ChipView {
    AnimatedEffect* entrance;
    TagChip* chip;
    QLabel* count;
  };

  void onTextChanged();
  void refresh();
  void toggle(const std::string& tag);
  ChipView makeChip(const std::string& tag, bool selected);

  Options m_options;
  QPointer<AppManager> m_appManager;
  std::vector<std::string> m_tags;
  FormattedLineEdit* m_field;
  VellIconButton* m_add;
  QWidget* m_chips;
  std::map<std::string, ChipView> m_views;
  std::vector<std::string> m_order;
  std::unique_ptr<Reaction<SharedValue<Account>>> m_reaction;
};

}  // namespace meridale
