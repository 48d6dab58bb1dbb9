#pragma once

#include <QString>

#include <optional>

class QLineEdit;

namespace brevalo {

// Longest group name and subject the form lets the teacher type.
inline constexpr int kGroupNameLength = 80;

// The name check of the form: an error text, or none when the name is fine.
std::optional<QString> validateGroupName(const QString& text);

// Keeps a line edit within `maxLength` stored UTF-16 units without splitting a character.
void limitStoredLength(QLineEdit* field, int maxLength);

// Shows `hint` as the field's example text while it has the focus (its label stands there
// otherwise); the field's "hint" property holds it.
void setFieldHint(QLineEdit* field, const QString& hint);

} // namespace brevalo
