/*
 * Builds the inputs of many group and term pairs and hands each to a callback with the pair's
 * index in the list asked for. What the pairs have in common is loaded once into SharedRows, while
 * grades and attendance are read group by group, so only some groups' large tables are held at a
 * time. One connection does this in sequence. With several, the calling thread loads the shared
 * rows while the others start on attendance, and each thread then takes groups until none is left.
 * In that case the callback can run in several threads at once and in no fixed order.
 */
#include "data/repositories/term_results_attendance.h"
#include "data/repositories/term_results_read_support.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brevalo {

using namespace term_reads;

namespace {

using PairKey = std::pair<qint64, qint64>;

// The rows every pair is made from but the two large tables, read once for every group on one
// connection; afterwards only read from, by any number of threads.
class SharedRows {
public:
    explicit SharedRows(Db& db);

    bool hasGroup(qint64 id) const { return m_groups.contains(id); }
    // The pointer leads into the map, which no longer changes after the constructor.
    const PairKey* pairOfActivity(qint64 id) const {
        const auto it = m_pairOfActivity.constFind(id);
        return it == m_pairOfActivity.cend() ? nullptr : &*it;
    }
    // The pair's input with the grades and attendance of its group. None when its group or term
    // is gone.
    std::optional<TermResultsInput> input(const PairKey& pair, std::deque<Grade>&& grades,
                                          const AttendanceTallies& attendance) const;

private:
    Times m_times;
    QHash<qint64, ClassGroup> m_groups;
    QHash<qint64, Term> m_terms;
    AppSettings m_settings;
    QHash<qint64, QList<Student>> m_students; // by group
    QHash<PairKey, QList<GradeCategory>> m_blocks;
    QHash<PairKey, QList<Activity>> m_activities;
    // Filled only for activities whose block was read; the links and grades of other activities
    // are dropped through it.
    QHash<qint64, PairKey> m_pairOfActivity;
    QHash<qint64, RubricInput> m_rubrics;
    QHash<PairKey, TermResultsInput> m_links;                      // the link tables, gathered per pair
    QHash<qint64, QList<Competency>> m_competencies;               // by group
    QHash<qint64, QList<EvaluationCriterion>> m_criteria;          // by competency
    QHash<qint64, QList<std::pair<QString, PointInput>>> m_points; // by group, with the day
};

// The order matters: blocks give activities their pair, and activities give the link rows theirs.
// Appending keeps the row order, so each list comes out sorted as its query asks.
SharedRows::SharedRows(Db& db) {
    for (ClassGroup& g : readRows<ClassGroup>(db, m_times, {}))
        m_groups.insert(g.id, std::move(g));
    for (Term& t : readRows<Term>(db, m_times, {}))
        m_terms.insert(t.id, std::move(t));
    m_settings = readResultSettings(db);
    for (Student& s : readRows<Student>(db, m_times, {}))
        m_students[s.groupId].append(std::move(s));
    QHash<qint64, PairKey> pairOfBlock;
    for (GradeCategory& c : readRows<GradeCategory>(db, m_times, QStringLiteral("ORDER BY sort_order, id"))) {
        pairOfBlock.insert(c.id, {c.groupId, c.termId});
        m_blocks[{c.groupId, c.termId}].append(std::move(c));
    }
    for (Activity& a :
         readRows<Activity>(db, m_times, QStringLiteral("ORDER BY day, sort_order, created_at, uid, id"))) {
        const auto it = pairOfBlock.constFind(a.categoryId);
        if (it == pairOfBlock.cend())
            continue;
        m_pairOfActivity.insert(a.id, *it);
        m_activities[*it].append(std::move(a));
    }
    readRubrics(db, {}, {}, m_rubrics);

    // Finds the entry to which a link row belongs, creating it on first use. The pointer holds
    // only until another entry is added, as QHash may move its values when it grows.
    auto pairOf = [&](qint64 activityId) -> TermResultsInput* {
        const auto it = m_pairOfActivity.constFind(activityId);
        return it == m_pairOfActivity.cend() ? nullptr : &m_links[*it];
    };
    QSet<qint64> rubricActivities;
    for (const auto& list : std::as_const(m_activities))
        for (const Activity& a : list)
            if (a.type == ActivityType::rubric)
                rubricActivities.insert(a.id);
    // Assessment rows of an activity whose type is not rubric get null here and so no entry.
    readLinks(db, kAssessments, {}, {},
              [&](qint64 a) { return rubricActivities.contains(a) ? pairOf(a) : nullptr; });
    for (const LinkTable* link :
         {&kActivityCompetencies, &kActivityCriteria, &kRubricLinks, &kStudentCompetencies})
        readLinks(db, *link, {}, {}, pairOf);

    for (Competency& c :
         readRows<Competency>(db, m_times, QStringLiteral("ORDER BY sort_order, code, uid, id")))
        m_competencies[c.groupId].append(std::move(c));
    for (EvaluationCriterion& c :
         readRows<EvaluationCriterion>(db, m_times, QStringLiteral("ORDER BY sort_order, id")))
        m_criteria[c.competencyId].append(std::move(c));
    // A point event names a group and a day but no term, so the day is kept for input() to match
    // against the term's dates.
    eachRow(db, QStringLiteral("SELECT group_id, day, student_id, value FROM point_events"), {},
            [&](const RowCursor& st) {
                m_points[st.integer(0)].append({st.text(1), PointInput{st.integer(2), st.integer(3)}});
            });
}

// Looks things up with constFind and value, which never insert a missing key as operator[] would;
// that is what lets several threads call it on one object.
std::optional<TermResultsInput> SharedRows::input(const PairKey& pair, std::deque<Grade>&& grades,
                                                  const AttendanceTallies& attendance) const {
    const auto group = m_groups.constFind(pair.first);
    const auto term = m_terms.constFind(pair.second);
    if (group == m_groups.cend() || term == m_terms.cend())
        return std::nullopt;
    // Comes first, since it supplies the whole struct with the link tables filled in; the
    // assignments below add the rest. A pair without links starts from an empty input.
    TermResultsInput in = m_links.value(pair);
    in.group = *group;
    in.term = *term;
    in.settings = m_settings;
    in.students = m_students.value(pair.first);
    in.blocks = m_blocks.value(pair);
    in.activities = m_activities.value(pair);
    in.grades = std::move(grades);
    in.rubrics = m_rubrics;
    in.competencies = m_competencies.value(pair.first);
    // Personal competencies stay in the list but bring no criteria. Appending goes competency by
    // competency, so sort orders 0 and 2 of one followed by 1 of the next need the sort below.
    for (const Competency& c : std::as_const(in.competencies))
        if (!c.studentId)
            in.criteria.append(m_criteria.value(c.id));
    // Criteria are read by sort order and id over the whole group, as a single pair reads them.
    std::stable_sort(in.criteria.begin(), in.criteria.end(),
                     [](const EvaluationCriterion& a, const EvaluationCriterion& b) {
                         return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
                     });
    // The same two texts bound points and attendance, first and last day included.
    const QString& start = term->startDay;
    const QString& end = term->endDay;
    for (const auto& [day, point] : m_points.value(pair.first))
        if (day >= start && day <= end)
            in.points.append(point);
    in.attendanceSummaries = attendance.summaries(pair.first, start, end);
    return in;
}

// The pairs asked for, by group in the order the groups first come.
struct GroupedPairs {
    QList<qint64> groups;
    QHash<qint64, QList<qsizetype>> indexes;

    // Pairs (5,1), (3,1), (5,2) give groups 5, 3 and indexes 0, 2 for group 5 and 1 for group 3.
    // An empty index list means the group is met for the first time.
    explicit GroupedPairs(const QList<PairKey>& pairs) {
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            auto& of = indexes[pairs[i].first];
            if (of.isEmpty())
                groups.append(pairs[i].first);
            of.append(i);
        }
    }
};

// The attendance of a group; first, as it needs none of the shared rows.
AttendanceTallies readGroupAttendance(Db& db, qint64 groupId) {
    AttendanceTallies tallies;
    tallies.read(db, groupId);
    return tallies;
}

// The grades of a group, by pair, then every pair of the group handed over.
void readGroupGrades(Db& db, const SharedRows& shared, const QList<PairKey>& pairs,
                     const QList<qsizetype>& indexes, qint64 groupId, const AttendanceTallies& attendance,
                     const ReadyInput& ready) {
    // Local to the call, because the SharedRows object is only read from while threads share it.
    Times times;
    QHash<PairKey, std::deque<Grade>> grades;
    // One query covers all terms of the group; each grade then goes to its pair through its
    // activity.
    forEachRow<Grade>(
        db, times,
        QStringLiteral("WHERE activity_id IN (SELECT a.id FROM activities a JOIN categories c ON "
                       "c.id = a.category_id WHERE c.group_id = ?)"),
        {SqlValue(groupId)}, [&](Grade&& gr) {
            if (const PairKey* pair = shared.pairOfActivity(gr.activityId))
                grades[*pair].push_back(std::move(gr));
        });
    // For (5,1), (5,2), (5,1) the first turn copies the grades, as the third still needs them, and
    // the third takes them out. Taking them frees the group's grades step by step.
    for (qsizetype k = 0; k < indexes.size(); ++k) {
        const PairKey& pair = pairs[indexes[k]];
        bool again = false;
        for (qsizetype later = k + 1; later < indexes.size() && !again; ++later)
            again = pairs[indexes[later]] == pair;
        // A pair asked for once more keeps its grades for the next time.
        std::deque<Grade> own = again ? grades.value(pair) : grades.take(pair);
        // When the term is gone the callback is not called for that index, so a caller must not
        // count on one call per pair.
        if (auto in = shared.input(pair, std::move(own), attendance))
            ready(indexes[k], std::move(*in));
    }
}

// Several connections reading the groups side by side: the first reads the shared rows, then
// each takes the next group not yet taken. The first failure stops the others.
class SpreadReads {
public:
    // Keeps references to both arguments, so they must outlive the object. An object serves one
    // run, as m_next and m_stop are never reset.
    SpreadReads(const QList<PairKey>& pairs, const ReadyInput& ready)
        : m_pairs(pairs), m_grouped(pairs), m_ready(ready) {}

    // The calling thread works on the first connection and each other connection gets a thread of
    // its own, so no connection is used by two. The list must not be empty.
    void run(const QList<Db*>& readers) {
        std::vector<std::thread> others;
        // Starting a thread can throw. Caught here, the failure still leads to the joins below;
        // destroying a std::thread that was not joined would end the program.
        guarded([&] {
            others.reserve(size_t(readers.size() - 1));
            for (qsizetype i = 1; i < readers.size(); ++i)
                others.emplace_back([this, db = readers[i]] { guarded([&] { readGroups(*db); }); });
        });
        if (!m_stop)
            guarded([&] {
                auto rows = std::make_unique<SharedRows>(*readers.first());
                {
                    // The rows are read before the lock is taken, so waiting threads are not held
                    // up. Storing them under it keeps the notification from falling between a
                    // waiter's check and its sleep.
                    std::lock_guard lock(m_mutex);
                    m_shared = std::move(rows);
                }
                m_sharedReady = true;
                m_sharedRead.notify_all();
                readGroups(*readers.first());
            });
        // The threads use this object and the caller's connections, so they must end before run
        // returns or throws. After that m_failure can be read without the lock.
        for (std::thread& t : others)
            t.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    // Keeps the first exception and drops later ones. The notification is needed because a thread
    // waiting for the shared rows would otherwise sleep forever once reading them had failed.
    template <class F> void guarded(F fn) {
        try {
            fn();
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
            m_stop = true;
            m_sharedRead.notify_all();
        }
    }

    // The shared rows once read; null when another connection failed.
    const SharedRows* waitForShared() {
        std::unique_lock lock(m_mutex);
        m_sharedRead.wait(lock, [this] { return m_shared || m_stop; });
        // A stop wins even when the rows are there. The pointer stays valid after the lock is
        // released, since m_shared is set once and kept until the object goes.
        return m_stop ? nullptr : m_shared.get();
    }

    void readGroups(Db& db) {
        // Groups whose attendance is read while the shared rows are still being read.
        std::vector<std::pair<qint64, AttendanceTallies>> waiting;
        const qsizetype count = m_grouped.groups.size();
        // The atomic increment gives each group to one thread. The counter runs past count as each
        // thread finds nothing left, which the comparison allows for.
        for (qsizetype g = m_next++; g < count && !m_stop; g = m_next++) {
            const qint64 groupId = m_grouped.groups[g];
            waiting.emplace_back(groupId, readGroupAttendance(db, groupId));
            // Collects more attendance while the shared rows are missing and groups remain. With
            // none left to take, it goes on to handOver and waits there. Once the rows are ready,
            // each group is handed over as soon as its attendance is read.
            if (!m_sharedReady && m_next < count)
                continue;
            if (!handOver(db, waiting))
                return;
        }
        // Needed when the loop ended after a continue: another thread took the last group while
        // this one still held tallies.
        if (!m_stop)
            handOver(db, waiting);
    }

    // The waiting groups' grades read and their pairs handed over; false once stopped.
    bool handOver(Db& db, std::vector<std::pair<qint64, AttendanceTallies>>& waiting) {
        const SharedRows* shared = waitForShared();
        if (!shared)
            return false;
        for (const auto& [groupId, attendance] : waiting) {
            if (m_stop)
                return false;
            // Attendance was read before it could be known whether the group exists, so a group
            // that is gone is dropped here.
            if (shared->hasGroup(groupId))
                readGroupGrades(db, *shared, m_pairs, m_grouped.indexes.value(groupId), groupId, attendance,
                                m_ready);
        }
        // Without this the next call would hand the same groups over again.
        waiting.clear();
        return true;
    }

    const QList<PairKey>& m_pairs;
    const GroupedPairs m_grouped;
    const ReadyInput& m_ready;
    std::atomic<qsizetype> m_next{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sharedReady{false};
    std::mutex m_mutex;
    std::condition_variable m_sharedRead;
    std::unique_ptr<SharedRows> m_shared;
    std::exception_ptr m_failure;
};

} // namespace

// Here the shared rows come first, so the attendance of a group that is gone is not read at all.
void readTermResultsInputs(Db& db, const QList<std::pair<qint64, qint64>>& pairs, const ReadyInput& ready) {
    const SharedRows shared(db);
    const GroupedPairs grouped(pairs);
    for (qint64 group : grouped.groups)
        if (shared.hasGroup(group))
            readGroupGrades(db, shared, pairs, grouped.indexes.value(group), group,
                            readGroupAttendance(db, group), ready);
}

// Each reader must be a connection of its own and not null, as each is used from a different
// thread. An empty list returns without a call to ready.
void readTermResultsInputs(const QList<Db*>& readers, const QList<std::pair<qint64, qint64>>& pairs,
                           const ReadyInput& ready) {
    if (readers.isEmpty())
        return;
    // A single connection needs no threads, and an exception then goes straight to the caller.
    if (readers.size() == 1) {
        readTermResultsInputs(*readers.first(), pairs, ready);
        return;
    }
    SpreadReads(pairs, ready).run(readers);
}

} // namespace brevalo
