/*
 * Turns bursts of box changes into single widget refreshes. A change signal reaches
 * scheduleRefresh(), which posts one queued call that later runs onSettingsChanged(). One helper
 * object receives both the signal and the queued call, so its lifetime decides whether listening
 * is on.
 */
#include "app/ui/kit/settings_box_listener_mixin.h"

namespace meridale {

SettingsBoxListenerMixin::SettingsBoxListenerMixin(QWidget* host, Box& settings)
    : m_host(host), m_settingsBox(settings) {}

SettingsBoxListenerMixin::~SettingsBoxListenerMixin() { disposeSettingsListener(); }

void SettingsBoxListenerMixin::onSettingsChanged() { m_host->update(); }

void SettingsBoxListenerMixin::initSettingsListener() {
  if (m_listener) return;
  m_listener = std::make_unique<QObject>();
  QObject::connect(&m_settingsBox.box(), &Box::changed, m_listener.get(),
                   [this] { scheduleRefresh(); });
}

void SettingsBoxListenerMixin::disposeSettingsListener() {
  // Deleting the receiver drops its connection and any refresh queued for it.
  m_listener.reset();
  // A dropped refresh can no longer clear this flag; left true, it would block every refresh after
  // a new initSettingsListener().
  m_refreshQueued = false;
}

void SettingsBoxListenerMixin::scheduleRefresh() {
  if (m_refreshQueued) return;
  m_refreshQueued = true;
  QMetaObject::invokeMethod(
      m_listener.get(),
      [this] {
        // Cleared first, so a setting changed inside onSettingsChanged() queues another refresh.
        m_refreshQueued = false;
        onSettingsChanged();
      },
      Qt::QueuedConnection);
}

}  // namespace meridale
