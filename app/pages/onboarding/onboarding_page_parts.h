#pragma once

#include <QLabel>
#include <QWidget>

namespace meridale {

class Box;

/// The pieces the first-run pages share: their text styles over the sky and the centred
/// column at most 500 wide that holds them.
namespace onboarding {

inline constexpr int kColumnMaxWidth = 500;
inline constexpr int kSideInset = 32;

/// Text drawn over the pale sun of the backdrop, where white would not read.
inline const QColor kTextOnSun{0x3a, 0x3a, 0x3a};
/// Gives `widget` and its children the dark text colour of the sun.
void onSun(QWidget* widget);

/// The small capitals line above a title.
QLabel* eyebrow(const QWidget* context);
/// Shows `text` on an `eyebrow()` label, its letters spaced apart where the script allows.
void setEyebrowText(QLabel* eyebrow, const QString& text);
QLabel* title(const QWidget* context);
/// A wrapped paragraph, centred unless `alignment` says otherwise.
QLabel* paragraph(const QWidget* context, Qt::Alignment alignment = Qt::AlignHCenter);
/// A wrapped line in small type.
QLabel* note(const QWidget* context);

/// Holds `column` (taken over) centred at most 500 wide, with the side insets.
QWidget* centredColumn(QWidget* column);

/// Replaces the stack of the router above `context` with `location`; logs without one.
void goTo(const QWidget* context, const QString& location);

/// Where a user who is set up goes next: the tray question at `question`, unless this device
/// (its box "settings") asked it already, then home.
QString trayQuestionOrHome(Box* settings, const QString& question = "/accessibility");

/// Keeps `widget` at `percent` of the width offered to it, centred.
QWidget* partWidth(QWidget* widget, int percent);

}  // namespace onboarding

}  // namespace meridale
