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

class AppLocalizations;

// A text of a sign post: a catalogue message, read in the language of the place where the
// sign shows each time its pop-over is built and again when the language changes; or a
// fixed text.
class SignPostText {
 public:
  using Message = QString (AppLocalizations::*)() const;
  SignPostText(Message message) : m_message(message) {}
  SignPostText(QString fixed) : m_fixed(std::move(fixed)) {}
  SignPostText(const char* fixed) : m_fixed(QString::fromUtf8(fixed)) {}
  // The text in the language shown at `context`.
  QString in(const QWidget* context) const;

 private:
  Message m_message = nullptr;
  QString m_fixed;
};

// The content of a tutorial sign post: the title, the description and a "Dismiss" link
// that runs `dismiss`. Its texts follow a language change while it is shown.
QWidget* tutorialSignPostBuilder(QWidget* context, std::function<void()> dismiss,
                                 const SignPostText& description, const SignPostText& title);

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
  TutorialSignPost(QWidget* child, const SignPostText& description, const QString& id,
                   const SignPostText& title, Sign::EffectBuilder overlayEffectBuilder,
                   TutorialSignPostOptions options = {}, QWidget* parent = nullptr);
};

}  // namespace meridale
