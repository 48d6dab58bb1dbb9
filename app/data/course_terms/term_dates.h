#pragma once

// The rules behind editing the terms: overlaps, what hangs on a term, and putting the default
// dates on the terms of the current school year (planned without side effects, applied and undone
// in one transaction each).

#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// The terms of `terms`, in list order, whose range shares a day with start..end (both ends
// included); the term with id `leaveOut` is skipped.
QList<Term> overlappingTerms(const QList<Term>& terms, const QString& startDay, const QString& endDay,
                             std::optional<qint64> leaveOut = std::nullopt);

// What a term's deletion takes with it.
struct TermUsage {
    int groupCount = 0;    // groups with formula blocks in the term
    int categoryCount = 0; // formula blocks of the term
    int activityCount = 0; // activities in those blocks
    int gradeCount = 0;    // marked student and activity pairs (grade rows, or rubric without one)
    int commentCount = 0;  // non-blank report comments of the term
    bool operator==(const TermUsage&) const = default;
};

TermUsage countTermUsage(Db& db, qint64 termId);
QCoro::Task<TermUsage> countTermUsage(AppDatabase& database, qint64 termId);

struct DefaultTermMove {
    QString endDay;
    QString startDay;
    Term term;
    bool operator==(const DefaultTermMove&) const = default;
};

struct DefaultTermsPlan {
    QList<DefaultTermMove> moves;
    QList<TermsCompanion> inserts;
    bool isEmpty() const { return moves.isEmpty() && inserts.isEmpty(); }
    bool operator==(const DefaultTermsPlan&) const = default;
};

struct DefaultTermsUndo {
    QList<Term> previousTerms;    // the moved terms as they were, in plan order
    QList<DefaultTermMove> moves; // the dates the apply gave them, in the same order
    QList<qint64> insertedIds;
};

// What an undo left in place: moved terms changed again since, and inserted terms that hold data.
struct DefaultTermsUndoKept {
    int changedAgain = 0;
    int holdingData = 0;
    bool isEmpty() const { return changedAgain == 0 && holdingData == 0; }
    bool operator==(const DefaultTermsUndoKept&) const = default;
};

// Gives each default slot of the school year of `now` a term of that year (current-form uid,
// then older-form uid, then the leftovers in list order) and plans the moves and inserts that put
// the default dates on them. `terms` as getTerms gives them. Pure.
DefaultTermsPlan planDefaultTermDates(const QList<Term>& terms, const QDateTime& now);

DefaultTermsUndo applyDefaultTermsPlan(Db& db, const DefaultTermsPlan& plan);
QCoro::Task<DefaultTermsUndo> applyDefaultTermsPlan(AppDatabase& database, DefaultTermsPlan plan);

// Puts back the dates of the moved terms that still have the dates the apply gave them, and
// deletes the inserted terms that hold no formula block or report comment. What it keeps is
// answered, so the teacher can be told; nothing recorded since is lost.
DefaultTermsUndoKept undoDefaultTermsPlan(Db& db, const DefaultTermsUndo& undo);
QCoro::Task<DefaultTermsUndoKept> undoDefaultTermsPlan(AppDatabase& database, DefaultTermsUndo undo);

} // namespace brevalo
