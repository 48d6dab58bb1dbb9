#pragma once

#include "data/documents/esfera_columns.h"
#include "data/tables/curriculum_tables.h"
#include "data/tables/group_tables.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace brevalo {

class AppScope;
class KeptPlace;

// The columns that reproduce the default export: one per competency, named with its column label
// and holding that competency alone, then the subject column.
QList<EsferaColumnDef> esferaDefaultColumnDefs(const QList<Competency>& competencies, bool primary);
// The second line of a column's card.
QString esferaColumnSummary(const EsferaColumnDef& def, const QList<Competency>& competencies, bool primary);

// "Columnes per a esfer@" ("esfera-columns-screen"): the group's custom export columns, edited in
// the page and stored on "Desa" ("esfera-columns-save"). Leaving with changes asks first.
class EsferaColumnsScreen : public PageScaffold {
    Q_OBJECT
public:
    EsferaColumnsScreen(AppScope& scope, QList<Competency> competencies,
                        std::optional<QList<EsferaColumnDef>> defs, ClassGroup group, bool primary,
                        QWidget* parent = nullptr);
    ~EsferaColumnsScreen() override;

    const QList<EsferaColumnDef>& columns() const { return m_working; }
    bool isDirty() const { return m_working != m_saved; }
    bool isSaving() const { return m_saving; }

    void move(int position, int step);
    void remove(int position);
    // Opens the column form for the column at `position`, or for a new one.
    QCoro::Task<void> edit(std::optional<int> position);
    QCoro::Task<void> save();
    QCoro::Task<void> resetToDefault();

private:
    QCoro::Task<void> write(std::optional<QList<EsferaColumnDef>> defs, QString message);
    QCoro::Task<bool> mayLeave();
    void rebuild();
    QWidget* columnCard(int position, QWidget* parent);
    void popAfterFrame();

    AppScope& m_scope;
    QList<Competency> m_competencies;
    ClassGroup m_group;
    bool m_primary;
    bool m_hadCustom;
    QList<EsferaColumnDef> m_saved;
    QList<EsferaColumnDef> m_working;
    bool m_saving = false;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_contentHolder;
    QLabel* m_emptyNote;
    QPushButton* m_save;
};

// Pushes the editor as a full page without a route; completes when it closes. The export screen
// hears of a save through the group's live custom columns.
QCoro::Task<void> openEsferaColumnsEditor(QWidget* context, AppScope& scope, QList<Competency> competencies,
                                          std::optional<QList<EsferaColumnDef>> defs, ClassGroup group,
                                          bool primary);

} // namespace brevalo
