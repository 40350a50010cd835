#pragma once

#include <QImage>
#include <QMap>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace meridale::e2e {

/// What the crawler saw of one settled screen.
struct Screen {
  QString location;
  nlohmann::json page;      // the control socket's "page"
  nlohmann::json texts;     // its "texts"
  nlohmann::json controls;  // its "controls"
  QImage shot;              // the window, as rendered
  bool still = true;        // false: it kept moving, its pixels judge nothing

  /// The route and the layers open over it: what makes two screens the same one.
  QString key() const;
  bool rightToLeft() const { return page.value("rightToLeft", false); }
};

/// The message catalogue of the language a run shows, with the English template.
class Catalogue {
 public:
  /// `locale` is the file name without ".json" ("en", "ar").
  explicit Catalogue(const QString& locale);
  /// Whether `text` is the name of a key: a text the screen should never show.
  bool isKey(const QString& text) const { return m_english.contains(text); }
  /// The key whose English text `text` is although this locale translates it; "" when none
  /// (English where the locale gives no text of its own is allowed).
  QString untranslatedKey(const QString& text) const;
  /// Whether `text` is, in this locale, the text of a key whose name holds one of `parts`.
  bool isTextOfKeyLike(const QString& text, const QStringList& parts) const;

 private:
  QMap<QString, QString> m_english;  // key -> text
  QMap<QString, QString> m_local;    // key -> text, only what the locale gives
  QMap<QString, QString> m_englishToKey;
  QSet<QString> m_localTexts;
};

/// One broken rule on a screen: the rule's name, what was seen, and the class of the control
/// it was seen on ("" when it concerns the whole screen).
struct RuleFailure {
  QString rule;
  QString message;
  QString control;
};

/// The rules that a single settled screen shows by itself: texts from the catalogue, not
/// clipped, readable against what is behind them; the window title of the page; in a
/// right-to-left run a mirrored layout.
std::vector<RuleFailure> judgeScreen(const Screen& screen, const Catalogue& catalogue,
                                     bool rightToLeftRun);

/// What a screen reader and a keyboard find of the screen's controls (the control socket's
/// "keyboardReach"): each visible, enabled control that takes a press or keys has a name a
/// screen reader reads ("accessible-name"), Tab reaches it ("tab-reach"), and a slider has a
/// value a reader announces ("slider-value"). While a layer (a sheet, a pop-over, the location
/// search) keeps the keys, no reader finds a control of the page behind it
/// ("reader-behind-layer").
std::vector<RuleFailure> judgeKeyboardReach(const nlohmann::json& controls);

/// What Tab's stops show (the control socket's "keyboardReach" "stops"): each shows on the
/// page ("focus-hidden") and has a name a reader reads ("accessible-name"; a stop that is one
/// of `controls` is judged by `judgeKeyboardReach`).
std::vector<RuleFailure> judgeTabStops(const nlohmann::json& stops, const nlohmann::json& controls);

/// Where a settled screen holds the focus (the control socket's "page"): while a window of the
/// app has the keyboard, on a control that shows ("focus-on-page").
std::vector<RuleFailure> judgeFocus(const nlohmann::json& page);

/// Whether the focused control's pixels changed between the two screenshots around a Tab.
/// `focusRect` is its box in the window; a few pixels round it count (a ring outside it).
bool focusShows(const QImage& before, const QImage& after, const nlohmann::json& focusRect);

/// Whether a pressed control's own look changed (a toggle's icon), however small it is beside
/// the window. `controlRect` is its box in the window.
bool controlChanged(const QImage& before, const QImage& after, const nlohmann::json& controlRect);

}  // namespace meridale::e2e
