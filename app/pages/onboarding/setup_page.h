#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/pages/onboarding/session_page_services.h"
#include "packages/core/location_model.h"

class QLabel;

namespace meridale {

class AutoDetectTimezoneTile;
class LinkButton;
class LocationSelectorField;
class NameInput;
class PrimaryButton;

/// "/setup": the user's own entity (an optional name and a location) and whether its zone
/// follows the device. Saving makes sure a session and an account exist, starts the store,
/// writes the entity and goes on to the demo.
class SetupPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxContentWidth = 500;

  explicit SetupPage(SessionPageServices services, QWidget* parent = nullptr);
  ~SetupPage() override;

  /// "Next": signs in anonymously when nobody is, writes the account and the own entity,
  /// applies the time-zone choice and shows "/demo". Does nothing while a save runs.
  QCoro::Task<> onSave();
  /// "Go back": a signed-in, non-anonymous user signs out; otherwise back, else "/welcome".
  void onGoBack();
  /// The location field's answer.
  void onChanged(LocationModelPtr location);

  bool saving() const { return m_saving; }
  LocationModelPtr location() const { return m_location; }
  bool autoDetect() const { return m_autoDetect; }
  NameInput* nameInput() const { return m_name; }
  LocationSelectorField* locationField() const { return m_locationField; }
  /// Shown only once a location is picked.
  AutoDetectTimezoneTile* autoDetectTile() const { return m_autoDetectTile; }
  PrimaryButton* nextButton() const { return m_next; }
  LinkButton* goBackButton() const { return m_goBack; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildBody();
  void rebuild();
  void retranslate();
  void setSaving(bool saving);
  void showFailure(const QString& message);
  /// The steps of a save after the location check; throws what ends it unexpectedly.
  QCoro::Task<> save();
  AppManager& store();

  SessionPageServices m_services;
  QPointer<AppManager> m_store;
  LocationModelPtr m_location;
  bool m_autoDetect = true;
  bool m_saving = false;
  bool m_loggedOpen = false;
  QLabel* m_eyebrow = nullptr;
  QLabel* m_title = nullptr;
  NameInput* m_name = nullptr;
  QLabel* m_nameHint = nullptr;
  LocationSelectorField* m_locationField = nullptr;
  QLabel* m_locationHint = nullptr;
  AutoDetectTimezoneTile* m_autoDetectTile = nullptr;
  PrimaryButton* m_next = nullptr;
  LinkButton* m_goBack = nullptr;
};

}  // namespace meridale
