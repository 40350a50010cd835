#pragma once

#include <QWidget>

#include "app/ui/sign_post/sign_post.h"

namespace meridale {

// A pop-over column: the title part (in the surrounding style at weight 500 unless it
// sets its own), a gap of 8, then the body part. It draws no surface of its own.
class TooltipContent : public QWidget {
  Q_OBJECT
 public:
  TooltipContent(QWidget* title, QWidget* body, QWidget* parent = nullptr);
};

// The content of a tutorial sign post: the title, the description and a "Dismiss" link
// that runs `dismiss`.
QWidget* tutorialSignPostBuilder(QWidget* context, std::function<void()> dismiss,
                                 const QString& description, const QString& title);

// The named options of a tutorial sign post; see SignPost::Options.
struct TutorialSignPostOptions {
  bool addToQueue = true;
  std::optional<Decoration> anchorShape;
  bool nextSignIfExecutedHighlight = true;
  std::function<void()> onDismiss;
};

// The sign post of this app's tutorials: a title and a description beside the target.
class TutorialSignPost : public SignPost {
  Q_OBJECT
 public:
  TutorialSignPost(QWidget* child, const QString& description, const QString& id,
                   const QString& title, Sign::EffectBuilder overlayEffectBuilder,
                   TutorialSignPostOptions options = {}, QWidget* parent = nullptr);
};

}  // namespace meridale
