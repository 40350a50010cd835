/*
 * Turns the router's history into live widgets. Each stackChanged signal runs a sync that splits
 * the pages by shell and hands each navigator its share; the navigator matches them by key against
 * the widgets it has, builds the new ones and drops those that left. When its top page changes
 * while it is the active one, it may animate the page that came or went, with a barrier above both
 * to hold off the mouse. A transition is always settled before the next list of pages is applied,
 * so a navigator has at most one running.
 */
#include "app/routing/router_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "app/routing/navigator_key.h"
#include "app/ui/transitions/zoom_page_transition.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {

// How far a page with the standard transition rises while it fades in, in px.
constexpr double kStandardRisePx = 24.0;

// Takes every press while a page comes or goes; a tap on it does nothing.
class ModalBarrier : public QWidget {
 public:
  // Without a system background the pages moving underneath stay visible; the barrier is hidden
  // except during a transition.
  explicit ModalBarrier(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

 protected:
  // An ignored mouse event would travel on to the parent widget; accepting it ends it here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// The standard look: a short fade with a slight rise, on the page's own animation.
class FadeUpwardsTransition : public QObject {
 public:
  FadeUpwardsTransition(AnimationController* animation, QWidget* child)
      : QObject(child), m_animation(animation), m_child(child) {
    // Comes before apply(), which looks the effect up through graphicsEffect() and does nothing
    // without one.
    TransformEffect::of(child);
    connect(animation, &AnimationController::valueChanged, this, [this] { apply(); });
    apply();
  }
  // Puts fade and offset back to neutral, leaving the effect's other values alone, before letting
  // the effect go. When the page itself is being destroyed, m_child is already null and nothing
  // needs resetting.
  ~FadeUpwardsTransition() override {
    if (auto* effect =
            m_child ? qobject_cast<TransformEffect*>(m_child->graphicsEffect()) : nullptr) {
      TransformEffect::Values values = effect->values();
      values.fade = 1.0;
      values.translation = {};
      effect->setValues(values);
      TransformEffect::release(m_child);
    }
  }

 private:
  void apply() {
    auto* effect = m_child ? qobject_cast<TransformEffect*>(m_child->graphicsEffect()) : nullptr;
    if (!effect || !m_animation) return;
    const double t = m_animation->value();
    TransformEffect::Values values = effect->values();
    values.fade = Curves::easeIn().valueForProgress(t);
    // At t = 0 the page sits 24 px low, where the curve gives 0.5 it is 24 * 0.5 = 12 px low, and
    // at t = 1 it is in place. A leaving page runs the same path backwards.
    values.translation = {0.0,
                          kStandardRisePx * (1.0 - Curves::fastOutSlowIn().valueForProgress(t))};
    effect->setValues(values);
  }

  QPointer<AnimationController> m_animation;
  QPointer<QWidget> m_child;
};

}  // namespace

// One navigator's pages: the top one shows, the ones below stay alive hidden.
class PageNavigator : public QWidget {
 public:
  PageNavigator(const PageRegistry& registry, QWidget* parent)
      : QWidget(parent), m_registry(registry), m_barrier(new ModalBarrier(this)) {}

  QWidget* top() const { return m_pages.empty() ? nullptr : m_pages.back().widget.data(); }
  QWidget* widget(const QString& key) const {
    for (const Shown& page : m_pages)
      if (page.key == key) return page.widget;
    return nullptr;
  }
  bool transitioning() const { return m_animation && m_animation->isAnimating(); }

  // Makes `pages` this navigator's list, bottom first. Without `active` the widgets are still
  // built, kept or dropped, but nothing animates and no focus moves.
  void setPages(const std::vector<const RouterPage*>& pages, bool active) {
    // Carries out the hiding or deletion the last transition still owes before its pages are
    // compared with the new list.
    finishTransition();
    std::vector<Shown> previous = std::move(m_pages);
    m_pages.clear();
    // The old top is noted now because the loop below clears the widget pointers of the pages it
    // keeps.
    const QString oldTopKey = previous.empty() ? QString() : previous.back().key;
    QPointer<QWidget> oldTop = previous.empty() ? nullptr : previous.back().widget;
    const PageSetup oldTopSpec = previous.empty() ? PageSetup{} : previous.back().setup;
    // Must come before any page is hidden, since hiding the focused control moves the focus away.
    if (QWidget* focused = QApplication::focusWidget())
      for (Shown& page : previous)
        if (page.widget && page.widget->isAncestorOf(focused)) page.lastFocus = focused;
    // Ends up describing the last page of the list: from [A, B] to [A, B, C] it is true, back to
    // [A] it is false.
    bool topIsNew = false;
    for (const RouterPage* page : pages) {
      auto kept = std::find_if(previous.begin(), previous.end(),
                               [&](const Shown& shown) { return shown.key == page->setup.key; });
      if (kept != previous.end() && kept->widget) {
        m_pages.push_back({page->setup.key, kept->widget, page->setup, kept->lastFocus});
        // Marks the widget as taken, so what still has a widget in `previous` afterwards has left
        // the history. A second page with the same key finds it empty and gets a widget of its
        // own.
        kept->widget = nullptr;
        topIsNew = false;
        continue;
      }
      QWidget* widget = m_registry.buildPage(page->page, page->state, page->argument);
      widget->setParent(this);
      widget->setGeometry(rect());
      widget->hide();
      m_pages.push_back({page->setup.key, widget, page->setup});
      topIsNew = true;
    }
    const bool oldTopLeft = oldTop && !widget(oldTopKey);
    // The old top is spared here because it may still be needed for the transition.
    for (Shown& gone : previous)
      if (gone.widget && gone.widget != oldTop) gone.widget->deleteLater();

    QWidget* newTop = top();
    const bool changedTop = newTop != oldTop;
    // The first page ever shown has no old top and appears at once. A kept page that becomes the
    // top again does not enter; the one above it leaves instead.
    const bool entering = active && changedTop && oldTop && topIsNew;
    // The page a new one comes in over stays shown under it: hidden and shown again it would
    // act as if the page above it had closed (its window title comes back).
    for (const Shown& page : m_pages)
      if (page.widget && page.widget != newTop && !(entering && page.widget == oldTop))
        page.widget->hide();
    if (!newTop) {
      if (oldTopLeft) oldTop->deleteLater();
      return;
    }
    newTop->show();
    newTop->raise();
    if (active && changedTop) takeFocus(m_pages.back());
    if (entering) {
      startTransition(newTop, m_pages.back().setup, /*entering=*/true, oldTop, oldTopLeft);
    } else if (active && changedTop && oldTopLeft) {
      oldTop->show();
      // The new top was raised just above, so the leaving page has to go back over it to be seen
      // going.
      oldTop->raise();
      // The leaving page is no longer in m_pages, hence the setup saved at the start.
      startTransition(oldTop, oldTopSpec, /*entering=*/false, nullptr, true);
    } else if (oldTopLeft) {
      oldTop->deleteLater();
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Goes through the children rather than m_pages, to reach the barrier and a page that is on
    // its way out.
    for (QObject* child : children())
      if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
  }

 private:
  struct Shown {
    QString key;
    QPointer<QWidget> widget;
    PageSetup setup;
    // The control that had the keys when a page came in over this one.
    QPointer<QWidget> lastFocus;
  };

  // Keys go to the page on top, never to one under it: a page shown again gets back the
  // control it had, a new one takes them itself (no ring: a page has no focus of its own).
  static void takeFocus(const Shown& page) {
    // Visibility is asked relative to the page: the shell's frame may still be hidden, as sync()
    // shows it only after setPages().
    QWidget* back = page.lastFocus;
    if (back && back->isVisibleTo(page.widget) && back->isEnabled())
      back->setFocus(Qt::OtherFocusReason);
    else
      page.widget->setFocus(Qt::OtherFocusReason);
  }

  // Runs the page's transition: `moving` comes in over `other` or goes off the top.
  void startTransition(QWidget* moving, const PageSetup& setup, bool entering, QWidget* other,
                       bool deleteAfter) {
    m_animation = std::make_unique<AnimationController>(
        AnimationClock::of(this), entering ? setup.forwardMs : setup.reverseMs);
    if (setup.transition == PageTransitionKind::zoom)
      m_look = new ZoomPageTransition(m_animation.get(), nullptr, setup.allowSnapshots, moving);
    else
      m_look = new FadeUpwardsTransition(m_animation.get(), moving);
    m_moving = moving;
    m_other = other;
    m_deleteAfter = deleteAfter;
    if (other) other->show();
    moving->raise();
    m_barrier->setGeometry(rect());
    m_barrier->show();
    m_barrier->raise();
    // Connected before the run starts, so a completion signalled from within the start call is not
    // missed.
    connect(m_animation.get(), &AnimationController::runCompleted, this,
            [this] { finishTransition(); });
    if (entering)
      m_animation->forward(0.0);
    else
      m_animation->reverse(1.0);
  }

  // Called at the end of a run and before each new list; without a transition it does nothing.
  void finishTransition() {
    if (!m_animation) return;
    // Deleted later: this may run inside the animation's own completion signal.
    AnimationController* animation = m_animation.release();
    // m_animation is already empty, so a completion signalled during stop() returns at the check
    // above.
    animation->stop();
    animation->deleteLater();
    delete m_look.data();
    m_barrier->hide();
    // The page left beside the moving one: the one below an entering page, or the one
    // that went.
    QWidget* gone = m_other ? m_other.data() : m_moving.data();
    // Replacing A with B deletes A; pushing B over A only hides A; popping B has no other page, so
    // B itself is deleted.
    if (m_deleteAfter && gone) {
      gone->deleteLater();
    } else if (m_other && m_other != top()) {
      m_other->hide();
    }
    m_moving = m_other = nullptr;
  }

  const PageRegistry& m_registry;
  std::vector<Shown> m_pages;
  ModalBarrier* m_barrier;
  std::unique_ptr<AnimationController> m_animation;
  QPointer<QObject> m_look;
  QPointer<QWidget> m_moving;
  QPointer<QWidget> m_other;
  bool m_deleteAfter = false;
};

RouterView::RouterView(Router& router, QWidget* parent, NavigatorKey* key)
    : QWidget(parent),
      m_router(&router),
      m_shells(router.shells().size()),
      m_rootNavigator(new PageNavigator(router.registry(), this)) {
  // The router is provided before sync() adds pages below this widget, and sync() is called once
  // by hand because the history may predate the connection.
  AncestorLookup::provide(this, &router);
  if (key) key->mount(this);
  connect(&router, &Router::stackChanged, this, &RouterView::sync);
  sync();
}

RouterView::~RouterView() = default;

// Builds a shell's navigator and frame on first use and returns the same navigator from then on;
// `state` matters only for that first build.
PageNavigator* RouterView::navigatorOf(int shell, const RouterState& state) {
  if (shell < 0) return m_rootNavigator;
  Shell& entry = m_shells[shell];
  if (!entry.navigator) {
    entry.navigator = new PageNavigator(m_router->registry(), nullptr);
    entry.frame =
        m_router->registry().buildShell(m_router->shells()[shell].builder, state, entry.navigator);
    entry.frame->setParent(this);
    entry.frame->setGeometry(rect());
  }
  return entry.navigator;
}

void RouterView::sync() {
  const std::vector<const RouterPage*> pages = m_router->pages();
  if (pages.empty()) return;
  const int topShell = pages.back()->shell;
  // With pages in shells 0, 0, 1, shell 0 gets two pages but is inactive and hidden; shell 1 holds
  // the top page and shows.
  std::vector<std::vector<const RouterPage*>> byShell(m_shells.size());
  std::vector<const RouterPage*> outside;
  for (const RouterPage* page : pages)
    (page->shell < 0 ? outside : byShell[page->shell]).push_back(page);
  for (int shell = 0; shell < static_cast<int>(m_shells.size()); ++shell) {
    // A shell never used stays unbuilt, while one already built still receives its empty list so
    // that it drops its pages.
    if (byShell[shell].empty() && !m_shells[shell].navigator) continue;
    navigatorOf(shell, byShell[shell].empty() ? pages.back()->state : byShell[shell].front()->state)
        ->setPages(byShell[shell], shell == topShell);
    m_shells[shell].frame->setVisible(shell == topShell);
  }
  m_rootNavigator->setPages(outside, topShell < 0);
  m_rootNavigator->setVisible(topShell < 0);
  if (topShell < 0)
    m_rootNavigator->raise();
  else
    m_shells[topShell].frame->raise();
}

QWidget* RouterView::page() const {
  const std::vector<const RouterPage*> pages = m_router->pages();
  return pages.empty() ? nullptr : pageWidget(pages.back()->setup.key);
}

// A page that is still animating out is not found, as its navigator has already taken it off the
// list.
QWidget* RouterView::pageWidget(const QString& key) const {
  if (QWidget* found = m_rootNavigator->widget(key)) return found;
  for (const Shell& shell : m_shells)
    if (shell.navigator)
      if (QWidget* found = shell.navigator->widget(key)) return found;
  return nullptr;
}

bool RouterView::isTransitioning() const {
  if (m_rootNavigator->transitioning()) return true;
  for (const Shell& shell : m_shells)
    if (shell.navigator && shell.navigator->transitioning()) return true;
  return false;
}

void RouterView::resizeEvent(QResizeEvent*) {
  m_rootNavigator->setGeometry(rect());
  for (const Shell& shell : m_shells)
    if (shell.frame) shell.frame->setGeometry(rect());
}

}  // namespace meridale
