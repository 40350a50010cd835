#include "app/ui/sign_post/tutorial_sign_post.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kLinkFontSize = 12;
constexpr int kTitleGap = 8;
constexpr QMargins kSignPostPadding(16, 14, 4, 2);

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

}  // namespace

TooltipContent::TooltipContent(QWidget* title, QWidget* body, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // Keeps the text off the card's rounded border; the link brings its own spacing.
  layout->setContentsMargins(kSignPostPadding);
  layout->setSpacing(0);
  // The surrounding style at weight 500; a title with its own font keeps its weight.
  auto* titleHolder = new QWidget;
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
                                 const QString& description, const QString& title) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const QColor primary = theme.colors.primary;
  QLabel* titleLabel = styledLabel(title, theme, theme.titleMedium, primary, 600);
  titleLabel->setObjectName("SignPostTitle");

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* descriptionLabel = styledLabel(description, theme, theme.labelMedium,
                                         theme.labelMedium.color, theme.labelMedium.weight);
  descriptionLabel->setObjectName("SignPostDescription");
  column->addWidget(descriptionLabel);
  LinkButton::Options link;
  link.onPressed = std::move(dismiss);
  link.label = AppLocalizations::of(context).entityUiDismiss();
  link.color = primary;
  link.textStyle.emplace().size = kLinkFontSize;
  auto* dismissLink = new LinkButton(std::move(link));
  dismissLink->setObjectName("SignPostDismiss");
  column->addWidget(dismissLink, 0, Qt::AlignTrailing);
  return new TooltipContent(titleLabel, body);
}

TutorialSignPost::TutorialSignPost(QWidget* child, const QString& description, const QString& id,
                                   const QString& title, Sign::EffectBuilder overlayEffectBuilder,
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
