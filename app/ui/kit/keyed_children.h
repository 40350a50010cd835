#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace meridale {

// Keeps one child widget per key in a box layout, in the order of the keys: the widget
// of a key that stays is reused (and moved when its place changed), a new key gets a
// new widget, the widget of a key that went is deleted. Items before `firstIndex` in
// the layout are left alone. Key needs operator<.
template <class Key>
class KeyedChildren {
 public:
  using Create = std::function<QWidget*(const Key&)>;
  using Update = std::function<void(const Key&, QWidget*)>;

  explicit KeyedChildren(QBoxLayout* layout, int firstIndex = 0)
      : m_layout(layout), m_firstIndex(firstIndex) {}

  // Makes the children follow `keys`: `create` makes the widget of a new key, `update`
  // (when given) refreshes the widget of a key that was there before. A repeated key
  // counts once, at its first place.
  void sync(const std::vector<Key>& keys, const Create& create, const Update& update = {}) {
    std::set<Key> wanted;
    std::vector<std::pair<Key, QWidget*>> order;
    for (const Key& key : keys) {
      if (!wanted.insert(key).second) continue;
      auto found = m_widgets.find(key);
      QWidget* widget = found != m_widgets.end() ? found->second.data() : nullptr;
      if (widget && update) update(key, widget);
      if (!widget) widget = create(key);
      order.emplace_back(key, widget);
    }
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
      if (wanted.count(it->first)) {
        ++it;
        continue;
      }
      if (QWidget* gone = it->second.data()) {
        m_layout->removeWidget(gone);
        gone->hide();
        // Deferred: the widget may be the one whose event caused this change.
        gone->deleteLater();
      }
      it = m_widgets.erase(it);
    }
    for (int i = 0; i < int(order.size()); ++i) {
      auto& [key, widget] = order[i];
      m_widgets[key] = widget;
      const int place = m_firstIndex + i;
      if (m_layout->indexOf(widget) == place) continue;
      m_layout->removeWidget(widget);
      m_layout->insertWidget(place, widget);
    }
  }

  // The widget of `key`, or null.
  QWidget* widgetFor(const Key& key) const {
    auto found = m_widgets.find(key);
    return found == m_widgets.end() ? nullptr : found->second.data();
  }
  std::size_t size() const { return m_widgets.size(); }

 private:
  QBoxLayout* m_layout;
  int m_firstIndex;
  std::map<Key, QPointer<QWidget>> m_widgets;
};

}  // namespace meridale
