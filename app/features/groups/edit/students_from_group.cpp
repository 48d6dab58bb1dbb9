/*
 * Watches whether there is anything to import, and runs the two picking pages as a single
 * awaitable step that turns their untyped result into a typed one.
 */
#include "features/groups/edit/students_from_group.h"
#include "data/repositories/groups_repository.h"

#include "features/groups/edit/pick_students_pages.h"
#include "state/shared_values.h"
#include "ui/router.h"

#include <QPointer>

namespace brevalo {

StudentsToImport::StudentsToImport(AppScope& scope, QObject* parent) : QObject(parent) {
    connect(&m_counts, &LiveBase::changed, this, &StudentsToImport::update);
    m_counts.follow(scope.groupsRepository().watchStudentCounts());
}

void StudentsToImport::update() {
    bool any = false;
    if (m_counts.hasValue() && !m_counts.hasError())
        for (int n : *m_counts.value())
            any = any || n > 0;
    // Listeners hear only of a flip, not of each new count: going from 3 students to 5 emits
    // nothing. m_value is set before the signal, so a listener that reads value() gets the new
    // answer.
    if (any == m_value)
        return;
    m_value = any;
    Q_EMIT changed(any);
}

QCoro::Task<std::optional<StudentsFromGroup>> pickStudentsFromGroup(QWidget* context, AppScope& scope) {
    QPointer<Router> router = Router::of(context);
    if (!router)
        co_return std::nullopt;
    const QVariant result = co_await router->pushPage(new PickGroupPage(scope));
    if (!result.canConvert<StudentsFromGroup>())
        co_return std::nullopt;
    co_return result.value<StudentsFromGroup>();
}

} // namespace brevalo
