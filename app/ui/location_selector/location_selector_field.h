#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/location_selector/location_search_view.h"
#include "packages/core/location_model.h"
#include "packages/tamsel_ui/animated_value.h"

class QGraphicsOpacityEffect;
class QLineEdit;

namespace meridale {

class Box;
class KitIcon;
class LocationSelectorField;

/// The open search, grown out of the field over the whole window: the field's rect widens to
/// the window while the closed field fades into the search, and shrinks back on close.
class LocationSearchContainer : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kTransitionMs = 300;
  static constexpr double kClosedRadius = 4;
  static constexpr double kOpenElevation = 4;

  LocationSearchContainer(LocationSelectorField& field, LocationSearchView* search,
                          QWidget* parent);
  LocationSearchView* search() const { return m_search; }
  /// 0 closed, 1 open.
  double progress() const { return m_progress.value(); }
  bool isClosing() const { return m_closing; }
  /// Shrinks back into the field, then goes away.
  void close();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Tab stays inside the open search, never on the page under it.
  bool focusNextPrevChild(bool next) override;

 private:
  void place(double progress);

  QPointer<LocationSelectorField> m_field;
  LocationSearchView* m_search;
  QPointer<QGraphicsOpacityEffect> m_fade;
  QColor m_closedColor;
  AnimatedValue<double> m_progress;
  bool m_closing = false;
};

/// The form field through which a screen chooses a location: a read-only text showing the
/// owner's location that opens the location search on a tap or on focus.
class LocationSelectorField : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    LocationModelPtr location;
    /// Shown in place of the location's own search text, and handed to the search.
    std::optional<QString> query;
    bool autoOpen = false;
    /// Gets what the search returns, once per opening.
    std::function<void(LocationModelPtr)> onChanged;
    /// The closed field's colour; the theme's card colour when absent.
    std::optional<QColor> closedColor;
    bool enabled = true;
  };

  /// `settings` is the open "settings" box; `searchOptions` go to every search opened.
  LocationSelectorField(Box& settings, Params params,
                        LocationSearchView::Options searchOptions = {}, QWidget* parent = nullptr);
  ~LocationSelectorField() override;

  /// A rebuild by the owner: the text follows only a location that changed by value.
  void setParams(Params params);
  const Params& params() const { return m_params; }

  QLineEdit* lineEdit() const { return m_edit; }
  /// The open search's container, while open.
  LocationSearchContainer* container() const { return m_container; }
  bool isOpen() const { return m_container != nullptr; }

  /// The form's check: the message when no location is chosen, else nothing.
  std::optional<QString> validate() const;

  /// Opens the search after the current frame, unless it is open or the field is disabled.
  void openSearch();

  /// The colour of the closed field.
  QColor closedColor() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class LocationSearchContainer;
  void open();
  void onSearchReturned(LocationModelPtr location);
  void onContainerGone();
  // Gives the focus back to the line edit, which opens nothing for it.
  void returnFocus();
  QString textFor(const Params& params) const;
  void applyEnabled();
  void placePin();

  Box& m_settings;
  Params m_params;
  LocationSearchView::Options m_searchOptions;
  QLineEdit* m_edit = nullptr;
  KitIcon* m_pin = nullptr;
  QPointer<LocationSearchContainer> m_container;
  bool m_autoOpened = false;
  bool m_openPending = false;
  bool m_returningFocus = false;
};

}  // namespace meridale
