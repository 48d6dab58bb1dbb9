#pragma once

#include "data/curriculum/curriculum_catalog.h"
#include "features/competencies/curriculum_stage.h"
#include "state/app_scope.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QMetaType>
#include <QSet>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace brevalo {

class AsyncValueView;
class CurriculumStageSelector;

// Official competencies of a subject and cycle, chosen and added in one step
// ("curriculum-import"); pops with the CurriculumAddResult, or nothing.
class CurriculumImportPage : public PageScaffold {
    Q_OBJECT
public:
    CurriculumImportPage(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);
    ~CurriculumImportPage() override;

    std::optional<CurriculumStage> stage() const;
    void chooseStage(CurriculumStage stage);
    void pickSubject(const CurriculumSubject& subject);
    void pickCycle(const QString& cycle);
    void focusPreview();
    // Back from the preview to the list; false when there was no subject to clear.
    bool clearSubject();
    QCoro::Task<void> add();

private:
    void loadCatalog();
    void refresh();
    QWidget* buildList(const CurriculumCatalog& catalog);
    QWidget* buildPreview(const CurriculumCatalog& catalog);

    struct Held;
    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    QWidget* m_stageArea;
    CurriculumStageSelector* m_stageSelector;
    AsyncValueView* m_body;
    QWidget* m_bottom;
    QPushButton* m_add;
    QString m_search;
    QSet<int> m_ticked;
    std::optional<CurriculumSubject> m_subject;
    std::optional<QString> m_cycle;
    bool m_saving = false;
};

// Pushes the page; its result or none.
QCoro::Task<std::optional<CurriculumAddResult>> openCurriculumImport(QWidget* context, AppScope& scope,
                                                                     qint64 groupId);

// The snack after an import: what was added, renamed and skipped.
QString curriculumImportMessage(const CurriculumAddResult& result);

} // namespace brevalo

Q_DECLARE_METATYPE(brevalo::CurriculumAddResult)
