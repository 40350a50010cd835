#pragma once

#include <QWidget>
#include <memory>

#include "app/ui/sign_post/sign.h"

namespace meridale {

// Marks `child` as the target of a sign and, after its first frame on screen, hands the
// sign once to the page's SignPostManager: queued, or stored for a later showSign.
class SignPost : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString id;
    Sign::Builder builder;
    // True: queued as soon as the target is on screen; false: stored.
    bool addToQueue = true;
    std::optional<Decoration> anchorShape;
    // Replaces the default dismissal, which dismisses the whole queue.
    std::function<void()> onDismiss;
    bool nextSignIfExecutedHighlight = true;
    Sign::EffectBuilder overlayEffectBuilder;
  };

  SignPost(QWidget* child, Options options, QWidget* parent = nullptr);

  QWidget* child() const { return m_child; }
  // Names the target; the entry measures it through this.
  const std::shared_ptr<WidgetKey>& key() const { return m_key; }

 private:
  void registerSign();

  Options m_options;
  QWidget* m_child;
  std::shared_ptr<WidgetKey> m_key;
  bool m_registered = false;
};

}  // namespace meridale
