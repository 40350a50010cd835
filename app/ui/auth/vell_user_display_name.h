#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class QLineEdit;

namespace meridale {

class AnimationController;
class AppManager;
class AuthTextField;
class VellIconLoadingButton;
template <class T>
class Reaction;
template <class T>
class SharedValue;
class Entity;

/// The name field of the profile screen: it shows the name of the user's own entity, follows
/// every change of that entity (from elsewhere too), and while its text differs from the
/// stored name offers a save control that writes the entity with the typed name.
class VellUserDisplayName : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kFadeMs = 350;

  explicit VellUserDisplayName(AppManager* appManager, QWidget* parent = nullptr);
  ~VellUserDisplayName() override;

  /// The stored name; none without a user or a name.
  std::optional<QString> displayName() const;
  /// Whether the text differs from the stored name (none counting as empty).
  bool editing() const;
  bool isLoading() const { return m_loading; }

  QLineEdit* edit() const;
  VellIconLoadingButton* saveControl() const { return m_save; }
  /// The save control's opacity now, from 0 to 1.
  double saveControlOpacity() const;

  /// Writes the typed name unless it is the stored one; blank text stores no name.
  QCoro::Task<> _finishEditing();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows `name` in the field from its start.
  void showName(const QString& name);
  void refresh();
  void placeSaveControl();
  void followUser();

  QPointer<AppManager> m_appManager;
  AuthTextField* m_field;
  VellIconLoadingButton* m_save;
  std::unique_ptr<AnimationController> m_fade;
  std::unique_ptr<Reaction<SharedValue<Entity>>> m_reaction;
  bool m_loading = false;
  bool m_shownEditing = false;
};

}  // namespace meridale
