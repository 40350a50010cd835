#pragma once

#include <QColor>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

#include "tests/e2e/app_process.h"

namespace meridale::e2e {

/// A card's clock as a person reads it: minutes since midnight.
std::optional<int> minutesOfDay(const QString& clockText);

/// The minutes between two times of day, taking the shorter way round midnight.
int minutesApart(int a, int b);

/// Now in `zone`, in minutes since midnight.
int nowInZone(const QTimeZone& zone);

/// The clock text of the card whose name is `name` (the first card when empty); none when no
/// such card shows.
std::optional<QString> cardClock(AppProcess& app, const QString& name = {});

/// The names of the cards on the home page, in order.
QStringList cardNames(AppProcess& app);

/// From the welcome page to the home page as a guest: "Get Started", the setup page with the
/// device's zone, the demo's three steps and the tray question. False when a step fails.
bool onboardAsGuest(AppProcess& app);

/// Types `text` into the line edit inside the auth field named `field`.
bool fillField(AppProcess& app, const char* field, const char* text);

/// From the welcome page to the sign-in page's e-mail form, signing up or in.
bool openEmailForm(AppProcess& app, bool signUp);

/// On the setup page: a place, then the demo and the tray question ("Skip") on to the home
/// page, failing the test when a page leads anywhere but the next one of the first run. With
/// `trayAskedBefore` (another account answered it on this computer) the demo leads home.
bool finishSetup(AppProcess& app, bool trayAskedBefore = false);

/// On the home page: opens the add page and picks the place the search `query` finds as
/// `result`, which then shows on the preview card.
bool pickPlaceToAdd(AppProcess& app, const QString& query, const QString& result);

/// Taps `control` until the router leaves `from`; fails the test unless it went to `next`.
bool leadsTo(AppProcess& app, const Json& control, const QString& from, const QString& next,
             int timeoutMs = 15000);

/// On the home page: adds the place the search `query` finds as `result`, and saves it;
/// `onDetails` runs on the page's second step, before the save, and may fail the add.
bool addPlace(AppProcess& app, const QString& query, const QString& result,
              const std::function<bool()>& onDetails = {});

/// The share of the pixels of the widget `query` finds, as the window shows it now, that are
/// close to `colour`; -1 when the widget or the window cannot be read.
double shareOfColour(AppProcess& app, const Json& query, const QColor& colour);

/// On the home page: taps the card named `name` until its entity page opens; that page's
/// location, or "" when it never opens.
QString openEntity(AppProcess& app, const QString& name);

/// On the home page: scrubs the card named `place` to a quarter hour (to `minutes` of the day
/// when given), presses "Set Reminder", allows notifications when the first reminder asks, and
/// saves the reminder's form; `onForm` runs on the form, before the save, and may fail it.
bool setReminder(AppProcess& app, const QString& place, std::optional<int> minutes = {},
                 const std::function<bool()>& onForm = {});

/// Dismisses the tutorial sign post when one shows: its tap layer takes every tap on the page
/// beneath it until then.
void dismissSignPost(AppProcess& app);

}  // namespace meridale::e2e
