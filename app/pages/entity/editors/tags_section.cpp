/*
 * Lets the user edit one entity's tags through a text field and a set of chips, and shows how
 * often each tag is used in the account. Typed text passes three formatters, then onSubmit toggles
 * it in the selection, just as a tap on a chip does through toggle; both report the new selection
 * to onChanged and end in refresh. That method also runs on setTags and when the account changes:
 * it works out the known tags and their counts again, but keeps the chip of a tag that stays
 * known. Nothing here writes the selection to the account.
 */
#include "app/pages/entity/editors/tags_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/editors/text_field_box.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/field_names.h"
#include "app/ui/kit/flow_layout.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/tags/tag_chip.h"
#include "app/ui/tags/tag_input_formatter.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/vell_effects/effect_extensions.h"

namespace meridale {

namespace {

constexpr int kChipGap = 8;
constexpr int kTagFieldHeight = 40;
constexpr int kTagFieldRadius = 12;
constexpr qint64 kChipEntranceMs = 300;
constexpr double kChipEntranceRise = 10;

// Drops every character a tag cannot hold; a blank stays for the next formatter.
class TagCharacterFilter : public TextInputFormatter {
 public:
  // Each dropped character before a selection end pulls that end back by one, so the cursor stays
  // between the same kept characters: "a_b" with the cursor at 3 becomes "ab" with the cursor at
  // 2.
  TextEditingValue formatEditUpdate(const TextEditingValue&,
                                    const TextEditingValue& value) const override {
    TextEditingValue kept{{}, value.selectionStart, value.selectionEnd};
    for (qsizetype i = 0; i < value.text.size(); ++i) {
      const QChar c = value.text[i];
      const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u' ';
      if (allowed) {
        kept.text += c;
        continue;
      }
      if (i < value.selectionStart) --kept.selectionStart;
      if (i < value.selectionEnd) --kept.selectionEnd;
    }
    return kept;
  }
};

// Refuses input past the limit: a full field stays as it was, a longer paste is cut.
class TagLengthLimit : public TextInputFormatter {
 public:
  // The cut is made at the end of the whole text, wherever the paste went in: 25 characters grown
  // to 38 become the first 30, and a cursor at 38 moves to 30. With 30 characters before the edit
  // the old value comes back, selection included, so typing in the middle cannot push out the last
  // character.
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& value) const override {
    constexpr int limit = TagsSection::kMaxTagLength;
    if (value.text.size() <= limit) return value;
    if (oldValue.text.size() >= limit) return oldValue;
    return {value.text.left(limit), std::min(value.selectionStart, limit),
            std::min(value.selectionEnd, limit)};
  }
};

// The number of uses after a chip's text: small, on a faint pill with round ends.
class TagUseCountPill : public QLabel {
 public:
  TagUseCountPill() {
    QFont small = font();
    small.setPointSizeF(10);
    setFont(small);
    setContentsMargins(6, 0, 6, 0);
    setAlignment(Qt::AlignCenter);
  }

  // Has to run before the pill is first painted, since m_fill holds no valid colour until then;
  // refresh calls it ahead of showing the count.
  void applyColors(const QColor& onSurface) {
    m_fill = withOpacity(onSurface, 0.2);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, withOpacity(onSurface, 0.7));
    setPalette(palette);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // QLabel paints the text with a painter of its own, and a widget takes one active painter at a
    // time, so this one must end first. The fill comes before the text, or it would lie over it.
    painter.end();
    QLabel::paintEvent(event);
  }

 private:
  QColor m_fill;
};

// Works on its own copy and keeps the order of adding: {a, b} toggled with a gives {b}, and
// toggled with a again gives {b, a}.
std::vector<std::string> toggled(std::vector<std::string> tags, const std::string& tag) {
  const auto found = std::ranges::find(tags, tag);
  if (found != tags.end())
    tags.erase(found);
  else
    tags.push_back(tag);
  return tags;
}

}  // namespace

// Inner dashes stay: "--My-Tag-" gives "my-tag". For "--" the first loop moves start up to end,
// the name becomes empty and the result is none.
std::optional<std::string> normalizeTagName(const QString& text) {
  QString name = text.trimmed().toLower();
  qsizetype start = 0;
  qsizetype end = name.size();
  while (start < end && name[start] == u'-') ++start;
  while (end > start && name[end - 1] == u'-') --end;
  name = name.mid(start, end - start);
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

// Initialisers run in the order the header declares the members, so m_options must stay declared
// before m_appManager and m_tags, which read it after the parameter has been moved from.
TagsSection::TagsSection(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_appManager(m_options.appManager ? m_options.appManager.data()
                                        : &ServiceLocator::instance().get<AppManager>()),
      m_tags(m_options.tags) {
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kChipGap);

  auto* box = new TextFieldBox(kTagFieldRadius);
  box->setFixedHeight(kTagFieldHeight);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(
      new KitIcon(QStringLiteral("local_offer"), 20, withOpacity(theme.colors.onSurface, 0.7)));
  // The length limit comes last so that it measures the text the other two formatters leave, not
  // characters that are dropped anyway.
  m_field = new FormattedLineEdit({std::make_shared<TagCharacterFilter>(),
                                   std::make_shared<TagInputFormatter>(),
                                   std::make_shared<TagLengthLimit>()});
  m_field->setObjectName("TagField");
  m_field->setPlaceholderText(AppLocalizations::of(parent).entityUiTagHint());
  nameFieldByHint(m_field);
  m_field->setFrame(false);
  m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                        "color: %1; }")
                             .arg(theme.colors.onSurface.name(QColor::HexArgb)));
  QPalette palette = m_field->palette();
  palette.setColor(QPalette::PlaceholderText, theme.textField.hint);
  m_field->setPalette(palette);
  AppTheme::TextStyle text = theme.bodyMedium;
  m_field->setFont(text.font(theme.fontFamily));
  row->addWidget(m_field, 1);
  m_add = new VellIconButton(
      {.icon = QStringLiteral("add"), .tooltip = AppLocalizations::of(parent).entityAddAction()});
  m_add->setObjectName("TagAdd");
  row->addWidget(m_add);
  column->addWidget(box);

  m_chips = new QWidget;
  new FlowLayout(kChipGap, kChipGap, m_chips);
  column->addWidget(m_chips);

  connect(m_field, &QLineEdit::textChanged, this, &TagsSection::onTextChanged);
  connect(m_field, &QLineEdit::returnPressed, this, [this] {
    if (!m_field->text().isEmpty()) onSubmit();
  });
  AppManager* central = m_appManager;
  // Runs refresh when the account changes. As the last member declared, m_reaction is destroyed
  // first, while the members refresh reads still exist.
  m_reaction = std::make_unique<Reaction<SharedValue<Account>>>(
      [central] { return SharedValue<Account>(central->account()); },
      [this](const SharedValue<Account>&) { refresh(); });
  onTextChanged();
  refresh();
}

// Defined here because the header only forward-declares Reaction, and the unique_ptr needs the
// complete type to delete it.
TagsSection::~TagsSection() = default;

// Does not call onChanged, so a page that answers onChanged with setTags starts no loop.
void TagsSection::setTags(std::vector<std::string> tags) {
  m_tags = std::move(tags);
  refresh();
}

// Swaps only the handler in a copy of the button's options, so icon and tooltip stay. An empty
// field leaves the button without a handler.
void TagsSection::onTextChanged() {
  VellIconButton::Options add = m_add->options();
  add.onPressed = nullptr;
  if (!m_field->text().isEmpty()) add.onPressed = [this] { onSubmit(); };
  m_add->setOptions(std::move(add));
}

void TagsSection::onSubmit() {
  const std::string name = m_field->text().trimmed().toLower().toStdString();
  if (name.empty()) return;
  m_tags = toggled(m_tags, name);
  if (m_options.onChanged) m_options.onChanged(m_tags);
  // Emits textChanged, and onTextChanged then takes the handler off the add button.
  m_field->clear();
  refresh();
}

void TagsSection::toggle(const std::string& tag) {
  m_tags = toggled(m_tags, tag);
  if (m_options.onChanged) m_options.onChanged(m_tags);
  refresh();
}

TagChip* TagsSection::chip(const std::string& tag) const {
  const auto found = m_views.find(tag);
  return found == m_views.end() ? nullptr : found->second.chip;
}

std::optional<int> TagsSection::shownCount(const std::string& tag) const {
  const auto found = m_views.find(tag);
  // isHidden tells whether the count itself was hidden, where isVisible would also be false while
  // the window is not shown.
  if (found == m_views.end() || found->second.count->isHidden()) return std::nullopt;
  return found->second.count->text().toInt();
}

// The returned pointers do not own anything: the entrance effect is a child of m_chips, and
// refresh deletes it when the tag is no longer known.
TagsSection::ChipView TagsSection::makeChip(const std::string& tag, bool selected) {
  auto* count = new TagUseCountPill;
  // Made in its state, so the selection bounce plays only on a change.
  auto* chip = new TagChip({.label = QString::fromStdString(tag),
                            .selected = selected,
                            .onTap = [this, tag] { toggle(tag); },
                            .trailing = count});
  AnimatedEffect* entrance = oneShot(slideInFromBottom(fadeIn(chip), false, kChipEntranceRise),
                                     kChipEntranceMs, {.curve = Curves::easeInOutQuart()});
  entrance->setParent(m_chips);
  return {entrance, chip, count};
}

void TagsSection::refresh() {
  // Every stored slot counts, this entity's replaced by the selection: a tag only this
  // entity has counts once, as it will once saved.
  std::vector<std::string> known;
  // Example: the account stores {a} for this entity and {a, b} for another, and the selection is
  // {a, c}. The known tags are a, b and c, with 2, 1 and 1 uses, so only a shows a number.
  std::map<std::string, int> uses;
  const auto remember = [&known](const std::string& tag) {
    if (std::ranges::find(known, tag) == known.end()) known.push_back(tag);
  };
  bool selectionCounted = false;
  if (const auto account = m_appManager->account()) {
    for (const auto& [entityId, slot] : account->tags()) {
      for (const std::string& tag : slot) remember(tag);
      if (entityId == m_options.entityId) {
        for (const std::string& tag : m_tags) ++uses[tag];
        selectionCounted = true;
      } else {
        for (const std::string& tag : slot) ++uses[tag];
      }
    }
  }
  for (const std::string& tag : m_tags) remember(tag);
  // An entity without a stored slot, such as a new one, was not met in the loop, nor was any
  // without an account; its selection is added here.
  if (!selectionCounted)
    for (const std::string& tag : m_tags) ++uses[tag];

  // Deletes the layout items, not the widgets in them, so the chips live on and can be added again
  // in the new order without a second entrance.
  auto* layout = static_cast<FlowLayout*>(m_chips->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  for (auto it = m_views.begin(); it != m_views.end();) {
    if (std::ranges::find(known, it->first) == known.end()) {
      delete it->second.entrance;
      it = m_views.erase(it);
    } else {
      ++it;
    }
  }
  const QColor onSurface = ThemeProvider::colorSchemeOf(this).onSurface;
  for (const std::string& tag : known) {
    auto found = m_views.find(tag);
    const bool selected = std::ranges::find(m_tags, tag) != m_tags.end();
    if (found == m_views.end()) found = m_views.emplace(tag, makeChip(tag, selected)).first;
    const ChipView& view = found->second;
    view.chip->setSelected(selected);
    // A tag just taken out of the selection may still be in the stored slot: it stays known, and
    // the lookup gives it 0 uses.
    const int count = uses[tag];
    static_cast<TagUseCountPill*>(view.count)->applyColors(onSurface);
    view.count->setText(QString::number(count));
    view.count->setVisible(count > 1);
    layout->addWidget(view.entrance);
    view.entrance->show();
  }
  m_order = std::move(known);
  // A chip made after the controls below it would come last in the Tab order.
  QWidget* previous = m_chips;
  for (const std::string& tag : m_order)
    previous = placeInFocusChain(previous, m_views.at(tag).entrance);
  m_chips->updateGeometry();
}

}  // namespace meridale
