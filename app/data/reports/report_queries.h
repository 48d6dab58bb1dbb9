#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/reports/report_data.h"
#include "data/repositories/term_results_service.h"
#include "data/tables/tables.h"
#include "l10n/app_localizations.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// The reports' own reads. Each report is read in one read transaction, so that its term results,
// photos, comments and points come from one committed state. Keeps no state of its own.
class ReportQueries {
public:
    explicit ReportQueries(AppDatabase& database) : m_db(database), m_results(database) {}

    AppDatabase& database() const { return m_db; }
    const TermResultsService& termResults() const { return m_results; }

    // --- reads over a session the caller holds --------------------------------------------------
    static std::optional<StudentReportData> loadStudentReport(Db& db, qint64 groupId,
                                                              const AppLocalizations& l10n, qint64 studentId,
                                                              qint64 termId, const QString& today);
    static QList<StudentReportData> loadGroupReports(Db& db, const GroupTermResults& results,
                                                     const AppLocalizations& l10n, const QString& today);
    static std::optional<QByteArray> photo(Db& db, qint64 studentId);
    static QHash<qint64, QByteArray> photosForGroup(Db& db, qint64 groupId);
    static QString comment(Db& db, qint64 studentId, qint64 termId);
    static QHash<qint64, QString> commentsForGroup(Db& db, qint64 groupId, qint64 termId);
    // Terms without results (deleted meanwhile) are left out; the order of the terms is kept.
    static QList<GroupTermResults> courseResults(Db& db, qint64 groupId, const QList<Term>& terms);
    static TermFinals termFinals(Db& db, qint64 groupId, const QList<Term>& terms);
    // Both days included; by day, then id.
    static QList<PointEvent> groupPoints(Db& db, qint64 groupId, const QString& fromDay,
                                         const QString& toDay);

    // --- the same, each as one read transaction -------------------------------------------------
    // The catalogue must outlive the read (the app's catalogue does).
    QFuture<std::optional<StudentReportData>> loadStudentReport(qint64 groupId, const AppLocalizations& l10n,
                                                                qint64 studentId, qint64 termId) const;
    QFuture<QList<StudentReportData>> loadGroupReports(const GroupTermResults& results,
                                                       const AppLocalizations& l10n) const;
    QFuture<std::optional<QByteArray>> photo(qint64 studentId) const;
    QFuture<QHash<qint64, QByteArray>> photosForGroup(qint64 groupId) const;
    QFuture<QString> comment(qint64 studentId, qint64 termId) const;
    QFuture<QHash<qint64, QString>> commentsForGroup(qint64 groupId, qint64 termId) const;
    QFuture<QList<GroupTermResults>> courseResults(qint64 groupId, const QList<Term>& terms) const;
    QFuture<TermFinals> termFinals(qint64 groupId, const QList<Term>& terms) const;
    QFuture<QList<PointEvent>> groupPoints(qint64 groupId, const QString& fromDay,
                                           const QString& toDay) const;

    // Undo of deleting a point event: written back as it was, without its reason when that is
    // gone. False when its student is gone.
    QFuture<bool> restorePoint(const PointEvent& event) const;

private:
    AppDatabase& m_db;
    TermResultsService m_results;
};

} // namespace brevalo
