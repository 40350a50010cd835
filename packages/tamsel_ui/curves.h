#pragma once

#include <QEasingCurve>

namespace meridale {

// The named easing curves of the screens, as cubic Béziers with the toolkit's
// usual control points (ease-out-back overshoots past 1 and settles back).
namespace Curves {
QEasingCurve linear();
QEasingCurve ease();
QEasingCurve easeIn();
QEasingCurve easeOut();
QEasingCurve easeInOut();
QEasingCurve easeOutBack();
QEasingCurve easeInOutCubic();
QEasingCurve easeOutCubic();
QEasingCurve fastOutSlowIn();
QEasingCurve decelerate();
QEasingCurve easeOutQuart();
QEasingCurve easeInQuart();
QEasingCurve easeOutQuint();
QEasingCurve easeInOutQuart();
// Rises almost linearly at first, then eases slowly into the end.
QEasingCurve fastLinearToSlowEaseIn();
QEasingCurve easeOutExpo();
// Speeds up quickly, then settles slowly over the longer second half.
QEasingCurve fastEaseInToSlowEaseOut();
}  // namespace Curves

}  // namespace meridale
