#include "data/reports/grades_archive.h"

#include "data/reports/group_exports.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results_service.h"
#include "formats/export/grades_archive_zip.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QUnhandledException>

namespace brevalo {

bool termHasData(const GroupTermResults& results) {
    if (!results.activities.isEmpty())
        return true;
    for (qint64 id : results.byStudent.keys()) {
        const StudentTermData& data = results.byStudent.at(id);
        const AttendanceSummary& a = data.attendance;
        if (data.hasEvidence() || a.present + a.absentDays + a.late >= 1)
            return true;
    }
    return false;
}

std::optional<QByteArray> buildGradesArchive(Db& db, const AppLocalizations& l10n,
                                             const QDateTime& modified) {
    const QList<ClassGroup> groups = GroupsRepository::getGroups(db, true);
    const QList<Term> terms = SettingsRepository::getTerms(db);
    // Reads stay on this session, one after the other; the workbooks, pure computation over what
    // was read, are encoded on other threads meanwhile. The entries keep the order of the pairs.
    QList<QString> names;
    QList<QFuture<QByteArray>> workbooks;
    for (const ClassGroup& group : groups) {
        for (const Term& term : terms) {
            auto results = TermResultsService::load(db, group.id, term.id);
            if (!results || !termHasData(*results))
                continue;
            names << l10n.reportsExportFileName(group.name, termFileLabel(term));
            workbooks << QtConcurrent::run(
                [results = std::move(*results), &l10n] { return buildGroupExcel(results, l10n); });
        }
    }
    if (workbooks.isEmpty())
        return std::nullopt;
    QList<ArchiveWorkbook> books;
    books.reserve(workbooks.size());
    std::exception_ptr failure;
    for (qsizetype i = 0; i < workbooks.size(); ++i) {
        try {
            books.append({names[i], workbooks[i].result()});
        } catch (const QUnhandledException& e) {
            // Every encoding is waited for before failing, so none outlives the catalogue.
            if (!failure)
                failure = e.exception() ? e.exception() : std::current_exception();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return encodeGradesArchive(books, modified);
}

QFuture<std::optional<QByteArray>> buildGradesArchive(AppDatabase& database, const AppLocalizations& l10n) {
    const AppLocalizations* catalogue = &l10n;
    const QDateTime now = QDateTime::currentDateTime();
    return database.read([=](Db& db) { return buildGradesArchive(db, *catalogue, now); });
}

} // namespace brevalo
