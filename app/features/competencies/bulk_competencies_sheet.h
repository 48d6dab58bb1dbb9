#pragma once

#include "data/tables/tables.h"
#include "ui/widgets/bottom_sheet.h"

#include <QCoroTask>
#include <QList>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace brevalo {

class AppScope;

// Competencies pasted one per line with a live preview ("bulk-competencies-sheet",
// "bulk-competencies-text", "bulk-competencies-confirm"). Adds them all in one transaction and
// closes with their ids.
class BulkCompetenciesSheet : public BottomSheet {
    Q_OBJECT
public:
    BulkCompetenciesSheet(QWidget* context, AppScope& scope, qint64 groupId, QList<Competency> known);
    ~BulkCompetenciesSheet() override;
    QPlainTextEdit* textEdit() const { return m_text; }
    const QList<qint64>& addedIds() const { return m_added; }
    QCoro::Task<void> save();

private:
    void rebuild();

    struct Held;
    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    QList<Competency> m_known;
    QPlainTextEdit* m_text;
    QWidget* m_preview;
    QVBoxLayout* m_previewLayout;
    QPushButton* m_confirm;
    bool m_saving = false;
    QList<qint64> m_added;
};

// Opens the sheet; after an add, the snack with its undo.
QCoro::Task<void> showBulkCompetenciesSheet(QWidget* context, AppScope& scope, QList<Competency> known,
                                            qint64 groupId);

} // namespace brevalo
