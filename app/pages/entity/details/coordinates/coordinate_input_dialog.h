#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "packages/core/entity.h"
#include "platform/box_store/box.h"

namespace meridale {

class AppLocalizations;
class AppManager;
class AppNumberFormat;
class PrimaryButton;
class SecondaryButton;
class VellIconButton;

/// The seams of the coordinates dialog; each empty one takes the application's own.
struct CoordinateInputDialogOptions {
  /// The central store; null takes it from the service locator.
  QPointer<AppManager> appManager;
  /// Writes the entity and answers whether the write was taken; empty uses the store's
  /// `updateEntity` without waiting for the server.
  std::function<QCoro::Task<bool>(Entity)> updateEntity{};
};

/// The bottom sheet in which the user types or pastes a latitude and a longitude for an entity
/// (any sentence holding the two numbers will do), or removes them.
class CoordinateInputDialog : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box (for the digits of the messages); `context` is the
  /// view it opens from, whose theme and language it takes until it is shown.
  CoordinateInputDialog(Entity entity, std::optional<double> latitude,
                        std::optional<double> longitude, Box& settings, QWidget* context,
                        CoordinateInputDialogOptions options = {});
  ~CoordinateInputDialog() override;

  /// The complaint about a text, none when it holds a valid latitude and longitude. Range
  /// messages are written in `number`'s digits.
  static std::optional<QString> validateCoordinates(const QString& text,
                                                    const AppLocalizations& texts,
                                                    const AppNumberFormat& number);

  /// Validates the input and, when valid, stores its two numbers; then closes the sheet.
  QCoro::Task<> onSave();
  /// Stores the entity without coordinates; then closes the sheet.
  QCoro::Task<> onDelete();
  /// Closes the sheet with no result.
  void onCancel();
  /// Opens the help dialog on finding and pasting coordinates.
  QCoro::Task<> showInputInformation();
  /// Closes the sheet and opens the entity's edit page with its location search.
  void openLocationSearch();

  QLineEdit* controller() const { return m_controller; }
  bool isSaving() const { return m_saving; }
  /// The complaint under the input; empty when none shows.
  QString errorText() const;
  /// Null unless the dialog opened with both coordinates.
  VellIconButton* deleteButton() const { return m_delete; }
  SecondaryButton* cancelButton() const { return m_cancel; }
  PrimaryButton* saveButton() const { return m_save; }
  QWidget* suggestionBox() const { return m_suggestion; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class InputBox;
  QCoro::Task<> write(std::optional<double> latitude, std::optional<double> longitude);
  void setSaving(bool saving);
  void applyActions();
  QWidget* buildHeader();
  QWidget* buildSuggestion();
  QLayout* buildActions(bool withDelete);
  // Where the theme and texts are looked up: the dialog once shown, else its context.
  const QWidget* lookup() const;

  Entity m_entity;
  Box* m_settings;
  QPointer<QWidget> m_context;
  std::function<QCoro::Task<bool>(Entity)> m_updateEntity;
  bool m_saving = false;
  QLineEdit* m_controller = nullptr;
  InputBox* m_input = nullptr;
  QLabel* m_error = nullptr;
  QWidget* m_suggestion = nullptr;
  VellIconButton* m_delete = nullptr;
  SecondaryButton* m_cancel = nullptr;
  PrimaryButton* m_save = nullptr;
};

}  // namespace meridale
