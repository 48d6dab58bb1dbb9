/*
 * Hands work to the database as futures and sends what they throw to the error log through
 * guarded. rebuild starts the review and then listens for day changes. The listener and the
 * watchers hang on m_context, so they end with it.
 */
#include "features/terms/course_terms_keeper.h"

#include "base/error_log.h"
#include "data/app_database.h"
#include "data/course_terms/course_template.h"
#include "data/course_terms/course_terms_review.h"
#include "domain/school_year.h"
#include "state/app_scope.h"

#include <QFutureWatcher>

namespace brevalo {

CourseTermsKeeper::CourseTermsKeeper(AppScope& scope) : m_scope(scope) {
    rebuild();
}

CourseTermsKeeper::~CourseTermsKeeper() {
    QObject::disconnect(m_dayListener);
}

void CourseTermsKeeper::rebuild() {
    // Without this a second rebuild would leave two listeners, and a day change would start the
    // course twice. On the first run the connection is empty and this does nothing.
    QObject::disconnect(m_dayListener);
    const QDateTime now = m_scope.clock() ? m_scope.clock()() : QDateTime::currentDateTime();
    m_review = m_scope.database().run([now](Db& db) { reviewCourseTerms(db, now); });
    guarded(QStringLiteral("trimestres en obrir"), m_review);
    m_dayListener =
        QObject::connect(&m_scope.today(), &TodayNotifier::changed, &m_context, [this](const QString& day) {
            const std::optional<int> year = tryCourseOfDay(day);
            if (!year)
                return;
            guarded(QStringLiteral("curs nou"),
                    m_scope.database().run([y = *year](Db& db) { startCourse(db, y); }));
        });
}

void CourseTermsKeeper::guarded(const QString& where, QFuture<void> work) {
    auto* watcher = new QFutureWatcher<void>(&m_context);
    ErrorLog* log = &m_scope.errorLog();
    QObject::connect(watcher, &QFutureWatcher<void>::finished, &m_context, [watcher, log, where] {
        try {
            // The work has finished, so this does not block; it rethrows what the work threw.
            watcher->future().waitForFinished();
        } catch (...) {
            log->record(std::current_exception(), std::nullopt, where);
        }
        watcher->deleteLater();
    });
    // Set after connecting, so that the finished signal cannot be missed.
    watcher->setFuture(work);
}

CourseTermsKeeper& courseTermsKeeper(AppScope& scope) {
    return scope.local<CourseTermsKeeper>();
}

} // namespace brevalo
