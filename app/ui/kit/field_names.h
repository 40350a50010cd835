#pragma once

class QLineEdit;
class QString;

namespace meridale {

/// Names a field that has no label of its own by its hint, for screen readers (Qt reads a
/// hint only as a description). Call it again after a new hint; a name the owner gave stays.
void nameFieldByHint(QLineEdit* field);

/// The field's own clear button (setClearButtonEnabled): named `name`, and reached with Tab
/// and pressed with Enter or Return as well as Space, like every other control.
void nameClearButton(QLineEdit* field, const QString& name);

}  // namespace meridale
