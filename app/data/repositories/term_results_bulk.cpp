#include "data/repositories/term_results_attendance.h"
#include "data/repositories/term_results_read_support.h"

#include <algorithm>

namespace brevalo {

using namespace term_reads;

namespace {

using PairKey = std::pair<qint64, qint64>;

// The inputs of many pairs. The small tables are read once for every group; the two large ones,
// grades and attendance, a group at a time, so that a group's pairs can be worked on while the
// next group is read.
class BulkReads {
public:
    explicit BulkReads(Db& db) : m_db(db) { readShared(); }

    bool hasGroup(qint64 id) const { return m_groups.contains(id); }
    void readGroup(qint64 groupId);
    // The pair's input, from the rows of its group last read; its grades are moved out unless
    // `again`, when the pair is asked for once more. None when its group or term is gone.
    std::optional<TermResultsInput> input(const PairKey& pair, bool again);

private:
    void readShared();

    Db& m_db;
    Times m_times;
    QHash<qint64, ClassGroup> m_groups;
    QHash<qint64, Term> m_terms;
    AppSettings m_settings;
    QHash<qint64, QList<Student>> m_students; // by group
    QHash<PairKey, QList<GradeCategory>> m_blocks;
    QHash<PairKey, QList<Activity>> m_activities;
    QHash<qint64, PairKey> m_pairOfActivity;
    QHash<qint64, RubricInput> m_rubrics;
    QHash<PairKey, TermResultsInput> m_links;                      // the link tables, gathered per pair
    QHash<qint64, QList<Competency>> m_competencies;               // by group
    QHash<qint64, QList<EvaluationCriterion>> m_criteria;          // by competency
    QHash<qint64, QList<std::pair<QString, PointInput>>> m_points; // by group, with the day
    // Of the group last read.
    QHash<PairKey, std::deque<Grade>> m_grades;
    AttendanceTallies m_attendance;
};

void BulkReads::readShared() {
    for (ClassGroup& g : readRows<ClassGroup>(m_db, m_times, {}))
        m_groups.insert(g.id, std::move(g));
    for (Term& t : readRows<Term>(m_db, m_times, {}))
        m_terms.insert(t.id, std::move(t));
    m_settings = readResultSettings(m_db);
    for (Student& s : readRows<Student>(m_db, m_times, {}))
        m_students[s.groupId].append(std::move(s));
    QHash<qint64, PairKey> pairOfBlock;
    for (GradeCategory& c :
         readRows<GradeCategory>(m_db, m_times, QStringLiteral("ORDER BY sort_order, id"))) {
        pairOfBlock.insert(c.id, {c.groupId, c.termId});
        m_blocks[{c.groupId, c.termId}].append(std::move(c));
    }
    for (Activity& a :
         readRows<Activity>(m_db, m_times, QStringLiteral("ORDER BY day, sort_order, created_at, uid, id"))) {
        const auto it = pairOfBlock.constFind(a.categoryId);
        if (it == pairOfBlock.cend())
            continue;
        m_pairOfActivity.insert(a.id, *it);
        m_activities[*it].append(std::move(a));
    }
    readRubrics(m_db, {}, {}, m_rubrics);

    auto pairOf = [&](qint64 activityId) -> TermResultsInput* {
        const auto it = m_pairOfActivity.constFind(activityId);
        return it == m_pairOfActivity.cend() ? nullptr : &m_links[*it];
    };
    QSet<qint64> rubricActivities;
    for (const auto& list : std::as_const(m_activities))
        for (const Activity& a : list)
            if (a.type == ActivityType::rubric)
                rubricActivities.insert(a.id);
    readLinks(m_db, kAssessments, {}, {},
              [&](qint64 a) { return rubricActivities.contains(a) ? pairOf(a) : nullptr; });
    for (const LinkTable* link :
         {&kActivityCompetencies, &kActivityCriteria, &kRubricLinks, &kStudentCompetencies})
        readLinks(m_db, *link, {}, {}, pairOf);

    for (Competency& c :
         readRows<Competency>(m_db, m_times, QStringLiteral("ORDER BY sort_order, code, uid, id")))
        m_competencies[c.groupId].append(std::move(c));
    for (EvaluationCriterion& c :
         readRows<EvaluationCriterion>(m_db, m_times, QStringLiteral("ORDER BY sort_order, id")))
        m_criteria[c.competencyId].append(std::move(c));
    eachRow(m_db, QStringLiteral("SELECT group_id, day, student_id, value FROM point_events"), {},
            [&](const RowCursor& st) {
                m_points[st.integer(0)].append({st.text(1), PointInput{st.integer(2), st.integer(3)}});
            });
}

void BulkReads::readGroup(qint64 groupId) {
    m_grades.clear();
    forEachRow<Grade>(
        m_db, m_times,
        QStringLiteral("WHERE activity_id IN (SELECT a.id FROM activities a JOIN categories c ON "
                       "c.id = a.category_id WHERE c.group_id = ?)"),
        {SqlValue(groupId)}, [&](Grade&& gr) {
            if (const auto it = m_pairOfActivity.constFind(gr.activityId); it != m_pairOfActivity.cend())
                m_grades[*it].push_back(std::move(gr));
        });
    m_attendance = AttendanceTallies();
    m_attendance.read(m_db, groupId);
}

std::optional<TermResultsInput> BulkReads::input(const PairKey& pair, bool again) {
    const auto group = m_groups.constFind(pair.first);
    const auto term = m_terms.constFind(pair.second);
    if (group == m_groups.cend() || term == m_terms.cend())
        return std::nullopt;
    TermResultsInput in = m_links.value(pair);
    in.group = *group;
    in.term = *term;
    in.settings = m_settings;
    in.students = m_students.value(pair.first);
    in.blocks = m_blocks.value(pair);
    in.activities = m_activities.value(pair);
    in.grades = again ? m_grades.value(pair) : m_grades.take(pair);
    in.rubrics = m_rubrics;
    in.competencies = m_competencies.value(pair.first);
    for (const Competency& c : std::as_const(in.competencies))
        if (!c.studentId)
            in.criteria.append(m_criteria.value(c.id));
    // Criteria are read by sort order and id over the whole group, as a single pair reads them.
    std::stable_sort(in.criteria.begin(), in.criteria.end(),
                     [](const EvaluationCriterion& a, const EvaluationCriterion& b) {
                         return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
                     });
    const QString& start = term->startDay;
    const QString& end = term->endDay;
    for (const auto& [day, point] : m_points.value(pair.first))
        if (day >= start && day <= end)
            in.points.append(point);
    in.attendanceSummaries = m_attendance.summaries(pair.first, start, end);
    return in;
}

} // namespace

void readTermResultsInputs(Db& db, const QList<std::pair<qint64, qint64>>& pairs, const ReadyInput& ready) {
    BulkReads reads(db);
    // The pairs of each group, in the order the groups first come.
    QList<qint64> groupOrder;
    QHash<qint64, QList<qsizetype>> pairsOfGroup;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        auto& indexes = pairsOfGroup[pairs[i].first];
        if (indexes.isEmpty())
            groupOrder.append(pairs[i].first);
        indexes.append(i);
    }
    for (qint64 group : groupOrder) {
        if (!reads.hasGroup(group))
            continue;
        reads.readGroup(group);
        const QList<qsizetype>& indexes = pairsOfGroup[group];
        for (qsizetype k = 0; k < indexes.size(); ++k) {
            const PairKey& pair = pairs[indexes[k]];
            bool again = false;
            for (qsizetype later = k + 1; later < indexes.size() && !again; ++later)
                again = pairs[indexes[later]] == pair;
            if (auto in = reads.input(pair, again))
                ready(indexes[k], std::move(*in));
        }
    }
}

} // namespace brevalo
