#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace brevalo {

// Makes the teacher type a word before a destructive action ("type-confirm-dialog"): the prompt,
// a field hinted with the word ("type-confirm-field"), "Cancel·la" ("type-confirm-cancel") and the
// confirming button in the error colours ("type-confirm-ok"), enabled only while the trimmed text
// in upper case is the word.
class TypeToConfirmDialog : public QDialog {
    Q_OBJECT
public:
    TypeToConfirmDialog(const QString& title, const QString& prompt, const QString& word,
                        const QString& confirmLabel, QWidget* parent = nullptr);

    // True confirmed, false cancelled, none dismissed (Escape or a click outside).
    static QCoro::Task<std::optional<bool>> ask(QWidget* context, QString title, QString prompt, QString word,
                                                QString confirmLabel);

    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    bool cancelled() const { return m_cancelled; }

private:
    QLineEdit* m_field;
    QPushButton* m_confirm;
    bool m_cancelled = false;
};

} // namespace brevalo
