#include "data/repositories/group_courses.h"

#include "data/repositories/settings_repository.h"
#include "domain/school_year.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace brevalo {

namespace {

// Rows of (group id, day key) of a query, each day's school year added to its group's set.
QHash<qint64, QSet<int>> coursesOfRows(Db& db, const char* sql) {
    QHash<qint64, QSet<int>> byGroup;
    auto st = db.prepare(QString::fromUtf8(sql));
    try {
        while (st.executeStep()) {
            if (st.getColumn("g").isNull() || st.getColumn("d").isNull())
                continue;
            const qint64 group = st.getColumn("g").getInt64();
            const auto course = tryCourseOfDay(QString::fromStdString(st.getColumn("d").getString()));
            if (course)
                byGroup[group].insert(*course);
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return byGroup;
}

// A block counts once a student has a mark in it: a score, a special status or a rubric level.
// Asked per group and term through the (group_id, term_id) index: the first marked block of a
// school year settles it, so the cost follows groups and terms, not blocks or marks.
const char* const kMarkedBlockOfTerm = R"sql(
SELECT 1 FROM categories c
WHERE c.group_id = ?1 AND c.term_id = ?2 AND EXISTS (
    SELECT 1 FROM activities a
    WHERE a.category_id = c.id AND (
        EXISTS (SELECT 1 FROM grades gr
                WHERE gr.activity_id = a.id AND (gr.score IS NOT NULL OR gr.status <> 'normal'))
        OR EXISTS (SELECT 1 FROM rubric_assessments ra WHERE ra.activity_id = a.id)))
LIMIT 1
)sql";

// Calls fn(id) for every group id in the (group_id, …) index of `table`, in order: one lookup per
// group, whatever the number of its rows.
template <class F> void forEachGroupIn(Db& db, const char* table, F fn) {
    auto next =
        db.prepare(QStringLiteral("SELECT group_id FROM %1 WHERE group_id > ?1 ORDER BY group_id LIMIT 1")
                       .arg(QLatin1String(table)));
    // Below every number; NULL group ids are never greater than anything.
    next.bind(1, -std::numeric_limits<double>::infinity());
    while (next.executeStep()) {
        const SQLite::Column column = next.getColumn(0);
        const int type = column.getType();
        // Only whole numbers can name a group; text and bytes sort after every number.
        if (type != SQLite::INTEGER && type != SQLite::FLOAT)
            return;
        const qint64 id = column.getInt64();
        const double real = column.getDouble();
        next.reset();
        if (type == SQLite::FLOAT) {
            next.bind(1, real);
            continue;
        }
        next.bind(1, static_cast<int64_t>(id));
        fn(id);
    }
}

// Group id to the school years of the terms in which it has a marked block.
QHash<qint64, QSet<int>> markedCourses(Db& db) {
    // The terms of each school year; a term with a malformed start day counts for none.
    std::map<int, QList<qint64>> termsByCourse;
    auto terms = db.prepare(QStringLiteral("SELECT id, start_day FROM terms ORDER BY start_day DESC"));
    while (terms.executeStep()) {
        if (terms.getColumn(1).isNull())
            continue;
        if (const auto course = tryCourseOfDay(QString::fromStdString(terms.getColumn(1).getString())))
            termsByCourse[*course] << terms.getColumn(0).getInt64();
    }
    QHash<qint64, QSet<int>> byGroup;
    if (termsByCourse.empty())
        return byGroup;
    auto marked = db.prepare(QString::fromUtf8(kMarkedBlockOfTerm));
    forEachGroupIn(db, "categories", [&](qint64 group) {
        for (const auto& [course, ids] : termsByCourse) {
            for (const qint64 term : ids) {
                marked.reset();
                marked.bind(1, static_cast<int64_t>(group));
                marked.bind(2, static_cast<int64_t>(term));
                if (marked.executeStep()) {
                    byGroup[group].insert(course);
                    break;
                }
            }
        }
    });
    return byGroup;
}

const char* const kComments = R"sql(
SELECT s.group_id AS g, t.start_day AS d
FROM student_comments sc
JOIN students s ON s.id = sc.student_id
JOIN terms t ON t.id = sc.term_id
WHERE trim(sc.body) <> ''
)sql";

// The smallest text after every text that starts with the 7 characters of `prefix` (the next code
// point in its last place), or none when there is no such code point.
std::optional<QString> pastPrefix(const QString& prefix) {
    const QList<uint> points = prefix.toUcs4();
    if (points.size() != 7)
        return std::nullopt;
    uint last = points.last() + 1;
    if (last >= 0xD800 && last <= 0xDFFF)
        last = 0xE000;
    if (last > 0x10FFFF)
        return std::nullopt;
    QList<uint> next = points;
    next.last() = last;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(next.constData()), next.size());
}

// After a prefix that names a month, where the next school year can start: past the months after
// it with the same first five characters, and so the same year. Every text between the two is a
// month of the same school year or none, whatever spaces or signs it holds: after January to June
// comes "…-07"; after July to September, "…-1"; after October to December, "…-1:", past every
// "…-1" and a digit. After any other prefix: past its own seven characters.
std::optional<QString> pastMonthsOfSchoolYear(const QString& prefix) {
    const QList<uint> points = prefix.toUcs4();
    const auto digit = [](uint c) { return c >= '0' && c <= '9'; };
    if (points.size() == 7 && points[4] == '-' && (points[5] == '0' || points[5] == '1') &&
        digit(points[6])) {
        const QString head = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 5);
        if (points[5] == '1')
            return head + QStringLiteral("1:");
        return head + (points[6] < '7' ? QStringLiteral("07") : QStringLiteral("1"));
    }
    return pastPrefix(prefix);
}

// Points and attendance count by their own day, and only its first seven characters decide the
// school year (that of the first day of its month). Instead of reading every row, this walks the
// (group_id, day) index: a few lookups per group and school year with data (three for one from
// September to June), so its cost follows the school years with data, not the number of rows.
class DayCourses {
public:
    DayCourses(Db& db, const char* table)
        : m_db(db), m_table(table),
          m_from(db.prepare(QStringLiteral("SELECT day, substr(day, 1, 7) FROM %1 WHERE group_id = ?1 AND "
                                           "day >= ?2 ORDER BY day LIMIT 1")
                                .arg(QLatin1String(table)))),
          m_after(db.prepare(QStringLiteral("SELECT day, substr(day, 1, 7) FROM %1 WHERE group_id = ?1 AND "
                                            "day > ?2 ORDER BY day LIMIT 1")
                                 .arg(QLatin1String(table)))) {}

    void add(qint64 group, QSet<int>& courses) {
        SQLite::Statement* st = &m_from;
        std::string cursor;
        bool blob = false;
        for (;;) {
            st->reset();
            st->bind(1, static_cast<int64_t>(group));
            if (blob)
                st->bind(2, cursor.data(), int(cursor.size()));
            else
                st->bind(2, cursor);
            if (!st->executeStep())
                return;
            const SQLite::Column day = st->getColumn(0);
            const std::string prefix = st->getColumn(1).getString();
            blob = day.isBlob();
            const QString prefixText = QString::fromStdString(prefix);
            // Only a prefix that is valid UTF-8 is safe to step past by code points.
            const auto course = tryCourseOfDay(prefixText + QStringLiteral("-01"));
            if (course)
                courses.insert(*course);
            const bool text = !blob && prefixText.toStdString() == prefix;
            const auto past = !text    ? std::nullopt
                              : course ? pastMonthsOfSchoolYear(prefixText)
                                       : pastPrefix(prefixText);
            if (past) {
                cursor = past->toStdString();
                st = &m_from;
            } else {
                cursor = day.getString();
                st = &m_after;
            }
        }
    }

    // Every group that has rows, found through the same index.
    QHash<qint64, QSet<int>> all() {
        QHash<qint64, QSet<int>> byGroup;
        forEachGroupIn(m_db, m_table, [&](qint64 id) {
            QSet<int> courses;
            add(id, courses);
            if (!courses.isEmpty())
                byGroup.insert(id, courses);
        });
        return byGroup;
    }

private:
    Db& m_db;
    const char* m_table;
    SQLite::Statement m_from;
    SQLite::Statement m_after;
};

} // namespace

size_t qHash(const GroupCourses& value, size_t seed) {
    // Order-independent over the members.
    size_t members = 0;
    for (int c : value.courses)
        members += ::qHash(c, 0x9e3779b9);
    return qHashMulti(seed, value.course, members);
}

int courseOfTerm(const Term& term) {
    return courseOfStartDay(term.startDay);
}

QList<Term> termsOfCourse(const QList<Term>& terms, int schoolYear) {
    QList<Term> out;
    for (const Term& t : terms) {
        if (courseOfTerm(t) == schoolYear)
            out.append(t);
    }
    return out;
}

QList<int> coursesOf(const QList<Term>& terms) {
    QList<int> out;
    for (const Term& t : terms) {
        const int c = courseOfTerm(t);
        if (!out.contains(c))
            out.append(c);
    }
    std::sort(out.begin(), out.end(), std::greater<int>());
    return out;
}

TableSet groupCoursesTables() {
    return TableSet::of<ClassGroup, Term, GradeCategory, Activity, Grade, RubricAssessment, PointEvent,
                        AttendanceRecord, StudentComment>();
}

QHash<qint64, GroupCourses> loadGroupCourses(Db& db, int currentSchoolYear) {
    GroupCoursesCache everything;
    return everything.refresh(db, currentSchoolYear, std::nullopt);
}

QHash<qint64, GroupCourses> GroupCoursesCache::refresh(Db& db, int currentSchoolYear,
                                                       const std::optional<QSet<QString>>& changed) {
    const bool all = !m_loaded || !changed;
    auto touched = [&](const TableSet& tables) { return all || tables.intersects(*changed); };
    // A failure part-way leaves parts of different moments: the next refresh reads everything.
    m_loaded = false;
    try {
        if (touched(TableSet::of<ClassGroup>())) {
            m_created.clear();
            auto st = db.prepare(QStringLiteral("SELECT id, created_at FROM groups"));
            while (st.executeStep())
                m_created.insert(st.getColumn(0).getInt64(),
                                 schoolYearOf(QDateTime::fromSecsSinceEpoch(st.getColumn(1).getInt64())));
        }
        if (touched(TableSet::of<GradeCategory, Term, Activity, Grade, RubricAssessment>()))
            m_marks = markedCourses(db);
        if (touched(TableSet::of<StudentComment, Student, Term>()))
            m_comments = coursesOfRows(db, kComments);
        if (touched(TableSet::of<PointEvent>()))
            m_points = DayCourses(db, "point_events").all();
        if (touched(TableSet::of<AttendanceRecord>()))
            m_attendance = DayCourses(db, "attendance_records").all();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    m_loaded = true;

    QHash<qint64, GroupCourses> out;
    out.reserve(m_created.size());
    for (auto it = m_created.cbegin(); it != m_created.cend(); ++it) {
        const qint64 id = it.key();
        const int created = it.value();
        GroupCourses value;
        for (const ByGroup* part : {&m_marks, &m_comments, &m_points, &m_attendance})
            if (const auto found = part->constFind(id); found != part->cend())
                value.courses.unite(*found);
        if (value.courses.isEmpty())
            value.course = std::min(created, currentSchoolYear);
        else
            value.course = std::max(*std::max_element(value.courses.cbegin(), value.courses.cend()), created);
        out.insert(id, value);
    }
    return out;
}

QSet<qint64> blockTermIdsOfGroup(Db& db, qint64 groupId) {
    QSet<qint64> ids;
    auto st = db.prepare(QStringLiteral("SELECT DISTINCT term_id FROM categories WHERE group_id = ?"));
    st.bind(1, static_cast<int64_t>(groupId));
    while (st.executeStep())
        ids.insert(st.getColumn(0).getInt64());
    return ids;
}

std::optional<Term> lastTermWithBlocks(const QList<Term>& terms, const QSet<qint64>& blockTermIds) {
    const Term* last = nullptr;
    for (const Term& t : terms) {
        if (blockTermIds.contains(t.id) && (!last || t.startDay > last->startDay))
            last = &t;
    }
    if (!last)
        return std::nullopt;
    return *last;
}

int groupTermCourse(const QList<Term>& terms, const QSet<qint64>& blockTermIds, int currentSchoolYear,
                    std::optional<int> dataCourse) {
    if (const auto last = lastTermWithBlocks(terms, blockTermIds)) {
        for (const Term& t : terms) {
            if (blockTermIds.contains(t.id) && courseOfTerm(t) == currentSchoolYear)
                return currentSchoolYear;
        }
        return courseOfTerm(*last);
    }
    if (dataCourse && *dataCourse < currentSchoolYear && !termsOfCourse(terms, *dataCourse).isEmpty())
        return *dataCourse;
    return currentSchoolYear;
}

std::optional<Term> groupTermFor(const QSet<qint64>& blockTermIds, std::optional<int> dataCourse,
                                 std::optional<qint64> chosenTermId,
                                 const QHash<int, qint64>& rememberedTermIds, const QList<Term>& terms,
                                 const QString& todayKey, const std::optional<QDateTime>& now) {
    if (terms.isEmpty())
        return std::nullopt;
    const int today =
        tryCourseOfDay(todayKey).value_or(schoolYearOf(now.value_or(QDateTime::currentDateTime())));
    const int shown = groupTermCourse(terms, blockTermIds, today, dataCourse);

    auto byId = [&](qint64 id) -> const Term* {
        for (const Term& t : terms) {
            if (t.id == id)
                return &t;
        }
        return nullptr;
    };
    if (chosenTermId) {
        if (const Term* chosen = byId(*chosenTermId))
            return *chosen;
    }
    if (const auto it = rememberedTermIds.constFind(shown); it != rememberedTermIds.constEnd()) {
        const Term* remembered = byId(*it);
        if (remembered && courseOfTerm(*remembered) == shown)
            return *remembered;
    }
    if (shown != today) {
        if (auto last = lastTermWithBlocks(terms, blockTermIds))
            return last;
        const QList<Term> ofShown = termsOfCourse(terms, shown);
        if (!ofShown.isEmpty()) {
            const Term* latest = &ofShown.first();
            for (const Term& t : ofShown) {
                if (t.startDay > latest->startDay)
                    latest = &t;
            }
            return *latest;
        }
    }
    const QList<Term> ofToday = termsOfCourse(terms, today);
    return termForDay(ofToday.isEmpty() ? terms : ofToday, todayKey);
}

} // namespace brevalo
