/*
 * Checks one visited screen, described by a JSON dump and a screenshot, against the crawl's rules
 * and returns each breach as a RuleFailure. judgeScreen() covers texts, title and mirroring, with
 * a Catalogue built beforehand for the run's locale. judgeKeyboardReach(), judgeTabStops() and
 * judgeFocus() read only JSON about controls and focus, while focusShows() and controlChanged()
 * compare two screenshots. The judges keep no state between calls. Many optional fields of the
 * dump have a default that raises no failure, so a field left out mostly silences its rule.
 */
#include "tests/e2e/crawl_rules.h"

#include <QFile>
#include <QRegularExpression>
#include <set>

#include "tests/e2e/crawl_pixels.h"

namespace meridale::e2e {
namespace {

using Json = nlohmann::json;

// Gives an empty string for anything but a JSON string, so callers can pass null or absent values
// without an exception.
QString qs(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The array is x, y, width, height. Any other shape gives an empty rectangle, in which
// textContrast() finds no text.
QRect rectOf(const Json& r) {
  if (!r.is_array() || r.size() != 4) return {};
  return QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
}

// A file that cannot be opened reads as an empty object, so a Catalogue simply gets no entries
// from it.
Json readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Json::object();
  return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// The plain text of a catalogue entry; "" for plurals, references and the like.
QString entryText(const Json& entry) {
  if (entry.is_string()) return qs(entry);
  if (entry.is_object() && entry.contains("text")) return qs(entry["text"]);
  return {};
}

// Keeps messages to one line and at most 60 characters: a text of 61 is cut to 57 and three dots.
QString quoted(const QString& text) {
  const QString shown = text.size() > 60 ? text.left(57) + "..." : text;
  return "\"" + QString(shown).replace('\n', ' ') + "\"";
}

// Large text (WCAG): 18 pt, or 14 pt bold; at 96 dpi 24 px and 18.7 px.
bool largeText(const Json& text) {
  // Pixel sizes are whole here, so 18.7 becomes 19: 20 px bold is large, 20 px regular is not.
  const int px = text.value("pixelSize", 0);
  return px >= 24 || (text.value("bold", false) && px >= 19);
}

// The checks run from the least demanding to the most: the words are compared with the catalogue
// for every text, the fit only for texts shown for good, and the contrast only on a still screen.
// One text can therefore break several rules.
void judgeTexts(const Screen& screen, const Catalogue& catalogue, std::vector<RuleFailure>& out) {
  for (const Json& text : screen.texts) {
    const QString words = qs(text["text"]);
    const QString where = QString("%1 %2").arg(quoted(words), qs(text["class"]));
    if (catalogue.isKey(words.trimmed()))
      out.push_back(
          {"text-from-catalogue", "the key name " + where + " shows as a text", qs(text["class"])});
    if (const QString key = catalogue.untranslatedKey(words.trimmed()); !key.isEmpty())
      out.push_back({"text-from-catalogue",
                     QString("English %1 where the catalogue translates %2").arg(where, key),
                     qs(text["class"])});
    // Disabled and fading texts are judged once they are shown for good.
    if (!text.value("enabled", true) || text.value("faded", false) || text.value("covered", false))
      continue;
    // A text that shortens itself with an ellipsis may be longer than its box.
    if (!text.value("fits", true) && !text.value("elides", false))
      out.push_back(
          {"text-not-clipped",
           QString("%1 is %2 in its box %3")
               .arg(where, text.value("cut", false) ? "cut off" : "wider or taller than fits",
                    QString::fromStdString(text["rect"].dump())),
           qs(text["class"])});
    // The checks above use the dump alone; contrast reads the screenshot, where a moving screen
    // may show something else at this place.
    if (!screen.still) continue;
    // No value means too little ink to judge, which is no failure. A 16 px text at 3.6:1 fails
    // against 4.5, while the same contrast at 24 px passes against 3.0.
    if (const auto contrast = textContrast(screen.shot, rectOf(text["rect"]))) {
      const double needed = largeText(text) ? 3.0 : 4.5;
      if (*contrast < needed)
        out.push_back({"text-contrast",
                       QString("%1%2 has contrast %3:1 (needs %4:1) at %5")
                           .arg(where, text.value("overSky", false) ? " over the sky" : "")
                           .arg(*contrast, 0, 'f', 2)
                           .arg(needed, 0, 'f', 1)
                           .arg(QString::fromStdString(text["rect"].dump())),
                       qs(text["class"])});
    }
  }
}

void judgeTitle(const Screen& screen, std::vector<RuleFailure>& out) {
  // One page alone, nothing over it: the window names that page.
  if (!screen.page.contains("pageTitle") || !screen.page["layers"].empty()) return;
  const QString expected = qs(screen.page["pageTitle"]);
  const QString title = qs(screen.page["title"]);
  if (title != expected)
    out.push_back({"window-title", QString("the window title is %1 on a page titled %2")
                                       .arg(quoted(title), quoted(expected))});
}

// Called only for runs in a right-to-left language. There a back button belongs in the right half
// with its arrow pointing right.
void judgeMirroring(const Screen& screen, std::vector<RuleFailure>& out) {
  if (!screen.rightToLeft()) {
    // If the whole layout is unmirrored, checking each back button would only repeat this one
    // cause.
    out.push_back({"mirrored-layout", "the layout runs left to right in a right-to-left language"});
    return;
  }
  const int width = screen.page["size"][0].get<int>();
  for (const Json& back : screen.page["backs"]) {
    const QRect box = rectOf(back["wrect"]);
    if (box.center().x() < width / 2)
      out.push_back({"mirrored-layout", "the back button sits at the left edge"});
    // Only a clear left (-1) fails; 0, when the arrow cannot be read, passes.
    if (screen.still && arrowDirection(screen.shot, rectOf(back["iconRect"])) < 0)
      out.push_back({"mirrored-layout", "the back arrow points left"});
  }
}

}  // namespace

// Names the screen by its location and the layers over it. Sorting makes the order of the layers
// irrelevant: B and A over "/home" give "/home + A + B" either way.
QString Screen::key() const {
  QStringList layers;
  for (const Json& layer : page.value("layers", Json::array())) layers << qs(layer);
  layers.sort();
  return layers.isEmpty() ? location : location + " + " + layers.join(" + ");
}

// Loads English first, then the run's locale over separate maps. For "en" the local maps stay
// empty, and the lookups below take that as the sign that there is no translation to compare with.
Catalogue::Catalogue(const QString& locale) {
  const QString folder = MERIDALE_L10N_RESOURCES;
  const Json english = readJson(folder + "/en.json");
  for (const auto& [key, entry] : english.items()) {
    const QString text = entryText(entry);
    m_english.insert(QString::fromStdString(key), text);
    if (!text.isEmpty()) m_englishToKey.insert(text, QString::fromStdString(key));
  }
  if (locale == "en") return;
  const Json local = readJson(folder + "/" + locale + ".json");
  for (const auto& [key, entry] : local.items()) {
    QString text = entryText(entry);
    // "@other" stands for the text of the key "other" in the same file. It is followed one step; a
    // target that is missing or has no plain text leaves the entry out.
    if (text.startsWith('@')) text = entryText(local.value(text.mid(1).toStdString(), Json()));
    if (text.isEmpty()) continue;
    m_local.insert(QString::fromStdString(key), text);
    m_localTexts.insert(text);
  }
}

// Returns the key whose translation should have been shown, or an empty string when there is
// nothing to report. With "Home" translated as "Start", a shown "Home" gives its key.
QString Catalogue::untranslatedKey(const QString& text) const {
  // A text that is some entry's translation is accepted even if it is also English, because the
  // screen does not tell which key it came from.
  if (m_local.isEmpty() || text.isEmpty() || m_localTexts.contains(text)) return {};
  const QString key = m_englishToKey.value(text);
  // A key the locale lacks is no breach: falling back to English is expected there.
  if (key.isEmpty() || !m_local.contains(key) || m_local.value(key) == text) return {};
  return key;
}

// Tells whether a shown text belongs to a key whose name contains one of `parts`, ignoring case.
// Several keys may share a text, so the search goes on until one of them fits.
bool Catalogue::isTextOfKeyLike(const QString& text, const QStringList& parts) const {
  const QMap<QString, QString>& texts = m_local.isEmpty() ? m_english : m_local;
  for (auto it = texts.begin(); it != texts.end(); ++it)
    if (it.value() == text)
      for (const QString& part : parts)
        if (it.key().contains(part, Qt::CaseInsensitive)) return true;
  // A locale falls back to English for what it does not give.
  if (!m_local.isEmpty()) {
    // English counts only for keys without a local text; where the locale has its own, the English
    // words are not what that key shows.
    for (auto it = m_english.begin(); it != m_english.end(); ++it)
      if (it.value() == text && !m_local.contains(it.key()))
        for (const QString& part : parts)
          if (it.key().contains(part, Qt::CaseInsensitive)) return true;
  }
  return false;
}

std::vector<RuleFailure> judgeScreen(const Screen& screen, const Catalogue& catalogue,
                                     bool rightToLeftRun) {
  std::vector<RuleFailure> out;
  judgeTexts(screen, catalogue, out);
  judgeTitle(screen, out);
  if (rightToLeftRun) judgeMirroring(screen, out);
  return out;
}

// Judges the controls listed for one screen. Each field switches on its own rule, so one control
// can give several failures, and entries that are not objects are passed over.
std::vector<RuleFailure> judgeKeyboardReach(const Json& controls) {
  std::vector<RuleFailure> out;
  for (const Json& control : controls) {
    if (!control.is_object()) continue;
    QString shown = qs(control.value("text", Json("")));
    if (shown.isEmpty()) shown = qs(control.value("tooltip", Json("")));
    const QString kind = qs(control.value("class", Json()));
    const QString what = QString("%1 %2 '%3' %4 at %5")
                             .arg(qs(control.value("kind", Json())), kind,
                                  qs(control.value("name", Json())), quoted(shown),
                                  QString::fromStdString(control.value("rect", Json()).dump()));
    if (control.value("readBehindLayer", false))
      out.push_back({"reader-behind-layer",
                     what + " lies behind the open layer and a screen reader still finds it",
                     kind});
    // Without "spoken" a control is judged for lying behind a layer and nothing more; the name,
    // Tab and value rules need it.
    if (!control.contains("spoken")) continue;
    if (qs(control["spoken"]).isEmpty())
      out.push_back({"accessible-name", what + " has no name a screen reader reads", kind});
    // A missing "tabbed" says nothing about Tab, so only an explicit false fails.
    if (control.contains("tabbed") && !control["tabbed"].get<bool>())
      out.push_back({"tab-reach", "Tab never reaches " + what, kind});
    if (control.contains("spokenValue") && qs(control["spokenValue"]).isEmpty())
      out.push_back({"slider-value", what + " has no value a screen reader reads", kind});
  }
  return out;
}

// Judges the places where Tab put the focus. `controls` is the list judgeKeyboardReach() takes,
// used here only to avoid reporting a missing name twice.
std::vector<RuleFailure> judgeTabStops(const Json& stops, const Json& controls) {
  std::set<std::string> judged;
  // Controls with "spoken" had their name judged there already. A stop with one of these ids can
  // still fail for being hidden.
  for (const Json& control : controls)
    if (control.is_object() && control.contains("spoken")) judged.insert(control.value("id", ""));
  std::vector<RuleFailure> out;
  for (const Json& stop : stops) {
    if (!stop.is_object() || !stop.contains("shown")) continue;
    const QString what = QString("%1 '%2' %3 at %4")
                             .arg(qs(stop["class"]), qs(stop["name"]), quoted(qs(stop["text"])),
                                  QString::fromStdString(stop["rect"].dump()));
    if (!stop["shown"].get<bool>())
      out.push_back({"focus-hidden", "Tab moves the focus to " + what + ", which does not show",
                     qs(stop["class"])});
    // This catches what takes the focus without being judged as a control.
    if (qs(stop["spoken"]).isEmpty() && !judged.contains(stop.value("id", "")))
      out.push_back({"accessible-name",
                     what + " takes the focus and has no name a screen reader reads",
                     qs(stop["class"])});
  }
  return out;
}

// Gives at most one failure. A missing "activeWindow" counts as active and a missing "reached" as
// reached, but a missing "focus" means that nothing has it.
std::vector<RuleFailure> judgeFocus(const Json& page) {
  // Another program has the keyboard: nothing of the app's can hold it.
  if (!page.value("activeWindow", true)) return {};
  const Json focus = page.value("focus", Json());
  if (!focus.is_object())
    return {{"focus-on-page", "nothing has the focus: Tab would move it nowhere"}};
  if (!focus.value("reached", true))
    return {{"focus-on-page",
             QString("the focus is on %1 '%2' %3, which does not show")
                 .arg(qs(focus.value("class", Json())), qs(focus.value("name", Json())),
                      quoted(qs(focus.value("text", Json())))),
             qs(focus.value("class", Json()))}};
  return {};
}

bool focusShows(const QImage& before, const QImage& after, const Json& focusRect) {
  // The margin of 4 px takes in a focus ring drawn just outside the control.
  const QRect box = rectOf(focusRect).adjusted(-4, -4, 4, 4);
  // A thin ring changes few pixels, hence the low limit: a 92 x 32 control gives a box of 100 x
  // 40, where 9 changed pixels of 4000 are enough and 8 are not. Screenshots of different sizes
  // count as wholly changed.
  return changedShare(before, after, box) > 0.002;
}

bool controlChanged(const QImage& before, const QImage& after, const Json& controlRect) {
  const QRect box = rectOf(controlRect);
  // The empty check has to come first, because changedShare() would take an empty box as the whole
  // image and count changes elsewhere. In a 100 x 40 control more than 80 pixels must differ.
  return !box.isEmpty() && changedShare(before, after, box) > 0.02;
}

}  // namespace meridale::e2e
