#pragma once

#include "features/students/import/import_rows.h"
#include "formats/class_list/import_result.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QSet>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace brevalo {

class AppScope;
class ImportPreviewList;
class ImportRowsModel;
class Spinner;

// Brings a class list into a group: a file or pasted text first, then a preview where the teacher
// corrects names and unticks rows before importing them.
class ImportStudentsScreen : public PageScaffold {
    Q_OBJECT
public:
    ImportStudentsScreen(AppScope& scope, qint64 groupId, std::optional<QString> text = std::nullopt,
                         QWidget* parent = nullptr);
    // A file still being read is let go of: its parse stops soon after.
    ~ImportStudentsScreen() override;

    bool inPreview() const { return m_result.has_value(); }
    bool busy() const { return m_busy; }
    const QList<ImportRow>& rows() const { return m_rows; }
    // The preview's list, null on the first step.
    ImportPreviewList* previewList() const { return m_list; }

    QCoro::Task<void> usePasted();
    QCoro::Task<void> pickFile();
    QCoro::Task<void> editRow(int index);
    QCoro::Task<void> import();
    void swapAll();
    void selectAll(bool value);
    void startOver();

private:
    QWidget* buildFirstStep();
    void buildPreview();
    void refreshFirstStep();
    void refreshRows();
    void setBusy(bool busy);
    // Reads the group's names and shows the result; a failure of the read reaches the caller.
    QCoro::Task<void> showResult(ImportResult result);

    AppScope& m_scope;
    qint64 m_groupId;
    bool m_busy = false;
    std::optional<ImportResult> m_result;
    QList<ImportRow> m_rows;
    QSet<QString> m_keys;

    QStackedWidget* m_steps;
    QToolButton* m_startOverButton;
    QPushButton* m_fileButton;
    Spinner* m_fileSpinner;
    QPushButton* m_showPaste;
    QWidget* m_pasteBox;
    QPlainTextEdit* m_paste;
    QPushButton* m_continue;
    QWidget* m_preview = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_importButton = nullptr;
    ImportRowsModel* m_model = nullptr;
    ImportPreviewList* m_list = nullptr;
    QFuture<ImportResult> m_reading;
};

} // namespace brevalo
