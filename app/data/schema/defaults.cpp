/*
 * Builds the terms and point reasons a new database starts with, and inserts them. The two lists
 * carry content and order; `seedDefaults` adds the uid, sync time and device to a copy of each
 * entry. The uid is derived from the position in the list, so reordering a list ties the same uids
 * to different entries.
 */
#include "data/schema/defaults.h"

#include "data/sync/change_tracking.h"
#include "data/sync/sync_settings.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"
#include "domain/school_year.h"

namespace brevalo {

// `y` is the year in which the school year starts: with 2024 the terms run from 1 September to 23
// December 2024, 7 January to 31 March 2025, and 1 April to 30 June 2025. Days in between, such as
// 24 December, fall in no default term.
QList<TermsCompanion> defaultTerms(const QDate& date) {
    const int y = schoolYearOf(date);
    auto term = [](const char* name, QDate start, QDate end, qint64 order) {
        TermsCompanion t;
        t.name = QString::fromUtf8(name);
        t.startDay = dayKey(start);
        t.endDay = dayKey(end);
        t.sortOrder = order;
        return t;
    };
    return {
        term("1r trimestre", QDate(y, 9, 1), QDate(y, 12, 23), 0),
        term("2n trimestre", QDate(y + 1, 1, 7), QDate(y + 1, 3, 31), 1),
        term("3r trimestre", QDate(y + 1, 4, 1), QDate(y + 1, 6, 30), 2),
    };
}

QList<TermsCompanion> defaultTerms(const QDateTime& date) {
    return defaultTerms(date.date());
}

const QList<PointReasonsCompanion>& defaultPointReasons() {
    static const QList<PointReasonsCompanion> reasons = [] {
        const struct {
            const char* label;
            qint64 value;
            const char* emoji;
        } rows[] = {
            {"Participa", 1, "\U0001F64B"},
            {"Feina ben feta", 1, "\u2705"},
            {"Ajuda un company", 1, "\U0001F91D"},
            {"No porta el material", -1, "\U0001F392"},
            {"No ha fet els deures", -1, "\U0001F4D3"},
            {"Distreu la classe", -1, "\U0001F507"},
        };
        QList<PointReasonsCompanion> out;
        qint64 position = 0;
        for (const auto& r : rows) {
            PointReasonsCompanion c;
            c.label = QString::fromUtf8(r.label);
            c.value = r.value;
            c.emoji = QString::fromUtf8(r.emoji);
            c.sortOrder = position++;
            out.append(c);
        }
        return out;
    }();
    return reasons;
}

// A default already there (same uid) is kept: a half-created file of an earlier version may hold it.
void seedDefaults(Db& db, const QDateTime& now) {
    withSyncApplying(db, [&] {
        const QString device = ensureDeviceId(db);
        const int y = schoolYearOf(now);
        StatementCache batch(db);
        int index = 0;
        for (TermsCompanion t : defaultTerms(now)) {
            t.uid = std::optional<QString>(courseTermUid(y, index++));
            // A fixed 0 rather than `now`, so the stamp does not depend on when the database was
            // seeded.
            t.syncUpdatedAt = std::optional<qint64>(0);
            t.syncDevice = std::optional<QString>(device);
            insertColumns(batch, Term::table(), t.toColumns(), t.toString(), InsertMode::InsertOrIgnore);
        }
        // Reasons count from 0 again; their uids take the position alone, without the school year.
        index = 0;
        // Taken by value, since the list is shared and constant while the sync fields are filled
        // in for this database.
        for (PointReasonsCompanion r : defaultPointReasons()) {
            r.uid = std::optional<QString>(defaultReasonUid(index++));
            r.syncUpdatedAt = std::optional<qint64>(0);
            r.syncDevice = std::optional<QString>(device);
            insertColumns(batch, PointReason::table(), r.toColumns(), r.toString(),
                          InsertMode::InsertOrIgnore);
        }
    });
}

} // namespace brevalo
