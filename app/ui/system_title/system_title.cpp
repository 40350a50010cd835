/*
 * Carries page titles from any sender to the window title. setSystemTitle emits on one
 * process-wide stream; a SystemTitleHandler keeps the last title it received and writes it to its
 * window, and writes it again when it is shown, reparented, or its style, palette or theme
 * changes. The stream stores nothing, so a handler has to exist before a title is sent in order to
 * catch it.
 */
#include "app/ui/system_title/system_title.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {

constexpr const char* kAppTitle = "Meridale";
constexpr const char* kTitleSeparator = " | ";

}  // namespace

SystemTitleStream& SystemTitleStream::instance() {
  // Never deleted, so a handler destroyed late in shutdown still has a live sender behind its
  // connection.
  static SystemTitleStream* stream = new SystemTitleStream;
  return *stream;
}

void setSystemTitle(const std::optional<QString>& title) {
  emit SystemTitleStream::instance().titleSent(title);
}

QString windowTitleText(const std::optional<QString>& title) {
  // The title "Settings" gives "Meridale | Settings"; no title gives "Meridale" alone.
  return title ? QString(kAppTitle) + kTitleSeparator + *title : QString(kAppTitle);
}

SystemTitleHandler::SystemTitleHandler(QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  m_subscription = connect(&SystemTitleStream::instance(), &SystemTitleStream::titleSent, this,
                           [this](const std::optional<QString>& title) {
                             m_title = title;
                             apply();
                           });
  apply();
}

SystemTitleHandler::~SystemTitleHandler() { disconnect(m_subscription); }

bool SystemTitleHandler::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
      apply();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// Replaces the theme connection instead of adding one, so repeated calls do not pile up
// connections that would each call apply again.
void SystemTitleHandler::apply() {
  // A theme replaced above rebuilds the frame, which applies the title again.
  disconnect(m_themeChanges);
  if (auto* theme = AncestorLookup::find<ThemeProvider>(this))
    m_themeChanges = connect(theme, &ThemeProvider::changed, this, [this] { apply(); });
  // The desktop draws window titles in its own colours; only the text is ours.
  window()->setWindowTitle(windowTitleText(m_title));
}

}  // namespace meridale
