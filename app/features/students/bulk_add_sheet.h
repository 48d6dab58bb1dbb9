#pragma once

#include "features/students/student_actions.h"
#include "formats/class_list/import_result.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace brevalo {
class AppLocalizations;
}

namespace brevalo {

// A sheet that rises from the bottom of the window: one student per line, parsed as it is typed.
// It writes nothing; it closes with the teacher's choice ("bulk-add-sheet").
class BulkAddSheet : public QDialog {
    Q_OBJECT
public:
    explicit BulkAddSheet(QWidget* parent = nullptr);

    // Opens the sheet over `context`'s window; none when it is dismissed.
    static QCoro::Task<std::optional<BulkAddChoice>> show(QWidget* context);
    using QDialog::show;

    const std::optional<BulkAddChoice>& choice() const { return m_choice; }
    const std::optional<ImportResult>& result() const { return m_result; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reparse();
    void rebuild();

    QWidget* m_content;
    QPlainTextEdit* m_text;
    QLabel* m_count;
    QWidget* m_warnings;
    QVBoxLayout* m_warningsLayout;
    QWidget* m_reviewBox;
    QPushButton* m_review;
    QPushButton* m_add;
    std::optional<ImportResult> m_result;
    std::optional<BulkAddChoice> m_choice;
};

// The warning lines of a parse, in the order they are shown.
QStringList importWarnings(const ImportResult& result, const AppLocalizations& l10n);

} // namespace brevalo
