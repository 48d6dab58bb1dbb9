#pragma once

#include "data/reports/esfera_grades.h"
#include "data/tables/gradebook_tables.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace brevalo {

class AppScope;

// "Passa a esfer@": the group's grades of a term or of the whole school year as the clipboard text
// of the bookmarklet, with the columns and the students to copy. Pushed as a full page without a
// route; completes when the page closes.
QCoro::Task<void> openEsferaScreen(QWidget* context, AppScope& scope, qint64 groupId, Term term);

// The page itself ("esfera-screen"). The choices (which grades, the unticked columns and
// students) live as long as the page; nothing of them is stored.
class EsferaScreen : public PageScaffold {
    Q_OBJECT
public:
    EsferaScreen(AppScope& scope, qint64 groupId, Term term, QWidget* parent = nullptr);
    ~EsferaScreen() override;

    // A term id, or 0 for the whole school year.
    qint64 choice() const;
    void choose(qint64 termIdOrCourse);
    void setColumnShown(const EsferaColumn& column, bool shown);
    void setStudentShown(qint64 studentId, bool shown);
    // What "Copia les notes" copies; none while no grades are shown.
    std::optional<EsferaGrades> shownGrades() const;
    bool bookmarkletReady() const;
    bool bookmarkletFailed() const;

    QCoro::Task<void> copy();
    QCoro::Task<void> copyBookmarklet();
    QCoro::Task<void> editColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Held;
    QCoro::Task<void> loadBookmarklet();
    void follow();
    void refresh();
    void showGrades();
    QWidget* gradeChoiceCard(QWidget* parent);
    QWidget* columnsCard(QWidget* parent);
    QWidget* studentsCard(QWidget* parent);
    QWidget* bookmarkletCard(QWidget* parent);
    void fillCopyBar();

    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    Term m_term;
};

// Where the page reads the bookmarklet URL from (tests make it fail); none goes back to the asset.
void setEsferaBookmarkletLoader(std::function<QFuture<QString>()> loader);

} // namespace brevalo
