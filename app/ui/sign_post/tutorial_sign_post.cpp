/*
 * Builds the content of a tutorial sign post: a title, a description and a dismiss link in one
 * column. TutorialSignPost hands its base class a builder that keeps both texts, and the widget is
 * made only when that builder runs, with the language and theme found at the context it receives.
 * The built widget holds on to the texts and the link's options, so on a language change it reads
 * the wording again without being rebuilt.
 */
#include "app/ui/sign_post/tutorial_sign_post.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kLinkFontSize = 12;
constexpr int kTitleGap = 8;
// In the order left, top, right, bottom.
constexpr QMargins kSignPostPadding(16, 14, 4, 2);

// `weight` and `color` win over what `style` carries: the title is drawn at 600 whatever its style
// says, while the description passes its style's own values. The label has no parent until a
// layout takes it.
QLabel* styledLabel(const QString& text, const AppTheme& theme, const AppTheme::TextStyle& style,
                    const QColor& color, int weight) {
  auto* label = new QLabel(text);
  AppTheme::TextStyle s = style;
  s.weight = weight;
  label->setFont(s.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setWordWrap(true);
  return label;
}

// The built content, which reads its texts again when the language changes.
class TutorialSignContent : public TooltipContent {
 public:
  // The base constructor puts the title and body into its layout, which makes them descendants of
  // this widget; the raw pointers kept here therefore last as long as it does.
  TutorialSignContent(QLabel* title, QWidget* body, QLabel* description, LinkButton* dismiss,
                      LinkButton::Options dismissOptions, SignPostText descriptionText,
                      SignPostText titleText)
      : TooltipContent(title, body),
        m_title(title),
        m_description(description),
        m_dismiss(dismiss),
        m_dismissOptions(std::move(dismissOptions)),
        m_descriptionText(std::move(descriptionText)),
        m_titleText(std::move(titleText)) {}

 protected:
  void changeEvent(QEvent* event) override {
    TooltipContent::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    m_title->setText(m_titleText.in(this));
    m_description->setText(m_descriptionText.in(this));
    // Only the label changes; the press handler, colour and text size stay as built because the
    // whole set of options is kept and applied again.
    m_dismissOptions.label = AppLocalizations::of(this).entityUiDismiss();
    m_dismiss->setOptions(m_dismissOptions);
  }

 private:
  QLabel* m_title;
  QLabel* m_description;
  LinkButton* m_dismiss;
  LinkButton::Options m_dismissOptions;
  SignPostText m_descriptionText;
  SignPostText m_titleText;
};

}  // namespace

// A message is looked up anew on each call, so the result follows the language at `context`. A
// fixed text leaves `m_message` null and comes back unchanged: one made from "Hello" gives "Hello"
// in every language.
QString SignPostText::in(const QWidget* context) const {
  return m_message ? (AppLocalizations::of(context).*m_message)() : m_fixed;
}

TooltipContent::TooltipContent(QWidget* title, QWidget* body, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // Keeps the text off the card's rounded border; the link brings its own spacing.
  layout->setContentsMargins(kSignPostPadding);
  layout->setSpacing(0);
  // The surrounding style at weight 500; a title with its own font keeps its weight.
  auto* titleHolder = new QWidget;
  // Set on a holder rather than on the title, because Qt passes a parent's font down only where
  // the child has not set its own. The tutorial title, which sets 600, stays at 600.
  QFont medium = font();
  medium.setWeight(QFont::Medium);
  titleHolder->setFont(medium);
  auto* titleLayout = new QVBoxLayout(titleHolder);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->addWidget(title);
  layout->addWidget(titleHolder);
  layout->addSpacing(kTitleGap);
  layout->addWidget(body);
}

QWidget* tutorialSignPostBuilder(QWidget* context, std::function<void()> dismiss,
                                 const SignPostText& description, const SignPostText& title) {
  // Colours and fonts are read once, here; the content's language change handler renews only the
  // texts.
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const QColor primary = theme.colors.primary;
  QLabel* titleLabel = styledLabel(title.in(context), theme, theme.titleMedium, primary, 600);
  titleLabel->setObjectName("SignPostTitle");

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* descriptionLabel = styledLabel(description.in(context), theme, theme.labelMedium,
                                         theme.labelMedium.color, theme.labelMedium.weight);
  descriptionLabel->setObjectName("SignPostDescription");
  column->addWidget(descriptionLabel);
  LinkButton::Options link;
  link.onPressed = std::move(dismiss);
  link.label = AppLocalizations::of(context).entityUiDismiss();
  link.color = primary;
  link.textStyle.emplace().size = kLinkFontSize;
  // The button must be made before `link` is moved into the content at the end.
  auto* dismissLink = new LinkButton(link);
  dismissLink->setObjectName("SignPostDismiss");
  // Trailing follows the layout direction: right in a left-to-right language, left in a
  // right-to-left one.
  column->addWidget(dismissLink, 0, Qt::AlignTrailing);
  return new TutorialSignContent(titleLabel, body, descriptionLabel, dismissLink, std::move(link),
                                 description, title);
}

// The builder captures copies of both texts, as it can run after the constructor's arguments are
// gone. It ignores its second callback, so the content offers dismissal only.
TutorialSignPost::TutorialSignPost(QWidget* child, const SignPostText& description,
                                   const QString& id, const SignPostText& title,
                                   Sign::EffectBuilder overlayEffectBuilder,
                                   TutorialSignPostOptions options, QWidget* parent)
    : SignPost(child,
               {.id = id,
                .builder =
                    [description, title](QWidget* context, std::function<void()> dismiss,
                                         std::function<void()>) {
                      return tutorialSignPostBuilder(context, std::move(dismiss), description,
                                                     title);
                    },
                .addToQueue = options.addToQueue,
                .anchorShape = options.anchorShape,
                .onDismiss = std::move(options.onDismiss),
                .nextSignIfExecutedHighlight = options.nextSignIfExecutedHighlight,
                .overlayEffectBuilder = std::move(overlayEffectBuilder)},
               parent) {}

}  // namespace meridale
