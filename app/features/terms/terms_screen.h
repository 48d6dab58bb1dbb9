#pragma once

#include "data/course_terms/course_terms_changes.h"
#include "data/tables/tables.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

#include <optional>

namespace brevalo {

class AppScope;
class AsyncValueView;

// "Trimestres" ("terms-screen"): the terms of every school year, to add, rename, re-date and
// delete, and the default dates of the current school year. Follows the live terms, so changes
// made anywhere show at once.
class TermsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit TermsScreen(AppScope& scope, QWidget* parent = nullptr);

    QCoro::Task<void> edit(std::optional<Term> term);
    QCoro::Task<void> remove(Term term);
    QCoro::Task<void> applyDefaults();
    // The doubts shown; none while they load.
    const std::optional<QList<CourseTermsDoubt>>& doubts() const { return m_doubts; }

private:
    void refresh();
    void reloadDoubts();
    QWidget* buildContent(const QList<Term>& terms);
    QWidget* defaultsBlock(QWidget* parent);
    QList<Term> loadedTerms() const;

    AppScope& m_scope;
    AsyncValueView* m_body;
    std::optional<QList<CourseTermsDoubt>> m_doubts;
    int m_doubtsGeneration = 0;
    QHash<int, bool> m_openCourses; // past school years opened while the page lives
};

} // namespace brevalo
