#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>

#include <functional>

namespace brevalo {

class AppScope;

// Keeps the terms of each school year in order while the app runs: reviews them once when made
// (and again over every new database), and starts the school year of each new day, so that on
// 1 July the new year's terms exist even when the app stayed open over midnight. Its failures go
// to the error log only. The root view makes it once the settings have loaded.
class CourseTermsKeeper {
public:
    explicit CourseTermsKeeper(AppScope& scope);
    ~CourseTermsKeeper();
    CourseTermsKeeper(const CourseTermsKeeper&) = delete;
    CourseTermsKeeper& operator=(const CourseTermsKeeper&) = delete;

    // The database was replaced: review again over the new one.
    void rebuild();

    // The review started by the last build (tests wait for it).
    QFuture<void> startReview() const { return m_review; }

private:
    void guarded(const QString& where, QFuture<void> work);

    AppScope& m_scope;
    QObject m_context; // ends the day listener and pending reports with the keeper
    QMetaObject::Connection m_dayListener;
    QFuture<void> m_review;
};

CourseTermsKeeper& courseTermsKeeper(AppScope& scope);

} // namespace brevalo
