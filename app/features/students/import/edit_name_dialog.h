#pragma once

#include <QDialog>

#include <optional>
#include <utility>

class QLineEdit;
class QPushButton;

namespace brevalo {

// Corrects one row of the import ("edit-name-dialog"): first name and last names as typed.
class EditNameDialog : public QDialog {
    Q_OBJECT
public:
    EditNameDialog(const QString& firstName, const QString& lastName, QWidget* parent = nullptr);
    // (first, last) as typed once saved; none otherwise.
    const std::optional<std::pair<QString, QString>>& names() const { return m_names; }

private:
    void save();

    QLineEdit* m_first;
    QLineEdit* m_last;
    std::optional<std::pair<QString, QString>> m_names;
};

} // namespace brevalo
