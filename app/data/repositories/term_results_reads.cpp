#include "data/repositories/term_results_input.h"

#include "data/repositories/term_results_attendance.h"
#include "data/repositories/term_results_service.h"
#include "data/tables/table_ops.h"
#include "data/tables/table_set.h"

#include <algorithm>

namespace brevalo {

namespace {

using Times = LocalTimes;

// Calls fn(row) for each row of SELECT * FROM the row's table, then `tail`.
template <class R, class F>
void forEachRow(Db& db, Times& times, const QString& tail, const QList<SqlValue>& binds, F fn) {
    auto st = db.prepare(QStringLiteral("SELECT * FROM %1 %2").arg(quoted(R::table().sqlName), tail));
    bindAll(st, binds);
    const RowReader reader(st);
    while (st.executeStep())
        fn(rowMap<R>(reader, {}, &times));
}

template <class R>
QList<R> readRows(Db& db, Times& times, const QString& tail, const QList<SqlValue>& binds = {}) {
    QList<R> out;
    forEachRow<R>(db, times, tail, binds, [&out](R&& row) { out.append(std::move(row)); });
    return out;
}

// Calls fn(statement) for each row of a query.
template <class F> void eachRow(Db& db, const QString& sql, const QList<SqlValue>& binds, F fn) {
    auto st = db.prepare(sql);
    bindAll(st, binds);
    while (st.executeStep())
        fn(st);
}

QString text(const SQLite::Statement& st, int column) {
    const SQLite::Column c = st.getColumn(column);
    return QString::fromUtf8(c.getText(), c.getBytes());
}

AppSettings readResultSettings(Db& db) {
    const QStringList& keys = TermResultsService::resultSettingKeys();
    QList<SqlValue> binds;
    QStringList marks;
    for (const QString& key : keys) {
        binds.append(SqlValue(key));
        marks << QStringLiteral("?");
    }
    QHash<QString, QString> values;
    eachRow(
        db,
        QStringLiteral("SELECT key, value FROM settings WHERE key IN (%1)").arg(marks.join(QLatin1Char(','))),
        binds, [&](const SQLite::Statement& st) { values.insert(text(st, 0), text(st, 1)); });
    return AppSettings::fromMap(values);
}

// Rubrics by id, with their levels and criteria in the order the results use them.
void readRubrics(Db& db, const QString& where, const QList<SqlValue>& binds,
                 QHash<qint64, RubricInput>& rubrics) {
    eachRow(db, QStringLiteral("SELECT id FROM rubrics ") + where, binds,
            [&](const SQLite::Statement& st) { rubrics.insert(st.getColumn(0).getInt64(), {}); });
    const QString inRubrics =
        where.isEmpty()
            ? QString()
            : QStringLiteral("WHERE rubric_id IN (SELECT id FROM rubrics ") + where + QLatin1Char(')');
    eachRow(db,
            QStringLiteral("SELECT rubric_id, id, score FROM rubric_levels %1 ORDER BY score, sort_order, id")
                .arg(inRubrics),
            binds, [&](const SQLite::Statement& st) {
                auto it = rubrics.find(st.getColumn(0).getInt64());
                if (it != rubrics.end())
                    it->levelScores.insert(st.getColumn(1).getInt64(), st.getColumn(2).getDouble());
            });
    eachRow(db,
            QStringLiteral("SELECT rubric_id, id, weight FROM rubric_criteria %1 ORDER BY sort_order, id")
                .arg(inRubrics),
            binds, [&](const SQLite::Statement& st) {
                auto it = rubrics.find(st.getColumn(0).getInt64());
                if (it == rubrics.end())
                    return;
                const int id = int(st.getColumn(1).getInt64());
                const double weight = st.getColumn(2).getDouble();
                it->weights.append({id, weight});
                it->criterionWeights.insert(id, weight);
            });
}

// A table linked to activities, read as (activity id, other columns…): one statement serves a
// single pair, narrowed by a WHERE, and the bulk read, which gives each row to its activity's pair.
struct LinkTable {
    const char* columnsAndTable; // after "SELECT activity_id, "
    void (*add)(TermResultsInput&, qint64 activityId, const SQLite::Statement&);
};

qint64 idAt(const SQLite::Statement& st, int column) {
    return st.getColumn(column).getInt64();
}

const LinkTable kAssessments{"student_id, criterion_id, level_id FROM rubric_assessments",
                             [](TermResultsInput& in, qint64 a, const SQLite::Statement& st) {
                                 in.assessments.append({a, idAt(st, 1), idAt(st, 2), idAt(st, 3)});
                             }};
const LinkTable kActivityCompetencies{"competency_id FROM activity_competencies",
                                      [](TermResultsInput& in, qint64 a, const SQLite::Statement& st) {
                                          in.activityCompetencies.append({a, idAt(st, 1)});
                                      }};
const LinkTable kActivityCriteria{"criterion_id FROM activity_evaluation_criteria",
                                  [](TermResultsInput& in, qint64 a, const SQLite::Statement& st) {
                                      in.activityCriteria.append({a, idAt(st, 1)});
                                  }};
const LinkTable kRubricLinks{"rubric_criterion_id, criterion_id FROM rubric_criterion_links",
                             [](TermResultsInput& in, qint64 a, const SQLite::Statement& st) {
                                 in.rubricLinks.append({a, idAt(st, 1), idAt(st, 2)});
                             }};
const LinkTable kStudentCompetencies{"student_id, competency_id FROM activity_student_competencies",
                                     [](TermResultsInput& in, qint64 a, const SQLite::Statement& st) {
                                         in.studentCompetencies.append({a, idAt(st, 1), idAt(st, 2)});
                                     }};

// Adds each row of the link table to inputOf(activity id), when it names one.
template <class InputOf>
void readLinks(Db& db, const LinkTable& link, const QString& where, const QList<SqlValue>& binds,
               InputOf inputOf) {
    eachRow(db, QStringLiteral("SELECT activity_id, %1 %2").arg(QLatin1String(link.columnsAndTable), where),
            binds, [&](const SQLite::Statement& st) {
                const qint64 activity = idAt(st, 0);
                if (TermResultsInput* in = inputOf(activity))
                    link.add(*in, activity, st);
            });
}

} // namespace

namespace {

// The reads of one pair, table by table, so that a change to one table reads that one alone.
class PairReader {
public:
    PairReader(Db& db, TermResultsInput& in)
        : m_db(db), m_in(in), m_g{SqlValue(in.group.id)}, m_gt{SqlValue(in.group.id), SqlValue(in.term.id)} {}

    void students() {
        m_in.students = readRows<Student>(m_db, m_times, QStringLiteral("WHERE group_id = ?"), m_g);
    }
    void blocks() {
        m_in.blocks = readRows<GradeCategory>(
            m_db, m_times, QStringLiteral("WHERE group_id = ? AND term_id = ? ORDER BY sort_order, id"),
            m_gt);
    }
    void activities() {
        m_in.activities.clear();
        if (!m_in.blocks.isEmpty())
            m_in.activities = readRows<Activity>(
                m_db, m_times,
                QStringLiteral("WHERE category_id IN %1 ORDER BY day, sort_order, created_at, uid, id")
                    .arg(kBlocks),
                m_gt);
    }
    void grades() {
        m_in.grades.clear();
        if (!m_in.activities.isEmpty())
            forEachRow<Grade>(m_db, m_times, QStringLiteral("WHERE activity_id IN ") + acts(), m_gt,
                              [this](Grade&& g) { m_in.grades.push_back(std::move(g)); });
    }
    void rubrics() {
        m_in.rubrics.clear();
        if (anyRubric())
            readRubrics(
                m_db,
                QStringLiteral("WHERE id IN (SELECT rubric_id FROM activities WHERE category_id IN %1)")
                    .arg(kBlocks),
                m_gt, m_in.rubrics);
    }
    void assessments() {
        m_in.assessments.clear();
        if (std::none_of(m_in.activities.cbegin(), m_in.activities.cend(),
                         [](const Activity& a) { return a.type == ActivityType::rubric; }))
            return;
        const QList<SqlValue> binds{SqlValue(enumName(ActivityType::rubric)), m_gt[0], m_gt[1]};
        readLinks(m_db, kAssessments,
                  QStringLiteral("WHERE activity_id IN (SELECT id FROM activities WHERE type = ? AND "
                                 "category_id IN %1)")
                      .arg(kBlocks),
                  binds, self());
    }
    void competencies() {
        m_in.competencies = readRows<Competency>(
            m_db, m_times, QStringLiteral("WHERE group_id = ? ORDER BY sort_order, code, uid, id"), m_g);
    }
    void criteria() {
        m_in.criteria.clear();
        if (std::any_of(m_in.competencies.cbegin(), m_in.competencies.cend(),
                        [](const Competency& c) { return !c.studentId; }))
            m_in.criteria = readRows<EvaluationCriterion>(
                m_db, m_times,
                QStringLiteral("WHERE competency_id IN (SELECT id FROM competencies WHERE group_id = ? AND "
                               "student_id IS NULL) ORDER BY sort_order, id"),
                m_g);
    }
    void activityCompetencies() {
        m_in.activityCompetencies.clear();
        links(kActivityCompetencies);
    }
    void activityCriteria() {
        m_in.activityCriteria.clear();
        links(kActivityCriteria);
    }
    void rubricLinks() {
        m_in.rubricLinks.clear();
        links(kRubricLinks);
    }
    void studentCompetencies() {
        m_in.studentCompetencies.clear();
        if (std::any_of(m_in.competencies.cbegin(), m_in.competencies.cend(),
                        [](const Competency& c) { return c.studentId.has_value(); }))
            links(kStudentCompetencies);
    }
    void points() {
        m_in.points.clear();
        eachRow(m_db, QStringLiteral("SELECT student_id, value FROM point_events ") + kInTerm, termBinds(),
                [&](const SQLite::Statement& st) {
                    m_in.points.append({st.getColumn(0).getInt64(), st.getColumn(1).getInt64()});
                });
    }
    void attendance() {
        m_in.attendance.clear();
        eachRow(
            m_db,
            QStringLiteral("SELECT student_id, status, justified, day, session FROM attendance_records ") +
                kInTerm,
            termBinds(), [&](const SQLite::Statement& st) {
                m_in.attendance.push_back({st.getColumn(0).getInt64(), m_marks.read(st, 1)});
            });
    }

private:
    static inline const QString kBlocks =
        QStringLiteral("(SELECT id FROM categories WHERE group_id = ? AND term_id = ?)");
    static inline const QString kInTerm = QStringLiteral("WHERE group_id = ? AND day >= ? AND day <= ?");

    static QString acts() {
        return QStringLiteral("(SELECT id FROM activities WHERE category_id IN %1)").arg(kBlocks);
    }
    bool anyRubric() const {
        return std::any_of(m_in.activities.cbegin(), m_in.activities.cend(),
                           [](const Activity& a) { return a.type == ActivityType::rubric && a.rubricId; });
    }
    QList<SqlValue> termBinds() const {
        return {m_g[0], SqlValue(m_in.term.startDay), SqlValue(m_in.term.endDay)};
    }
    // Every link row read belongs to this pair.
    struct Self {
        TermResultsInput* in;
        TermResultsInput* operator()(qint64) const { return in; }
    };
    Self self() { return {&m_in}; }
    void links(const LinkTable& link) {
        if (!m_in.activities.isEmpty())
            readLinks(m_db, link, QStringLiteral("WHERE activity_id IN ") + acts(), m_gt, self());
    }

    Db& m_db;
    TermResultsInput& m_in;
    Times m_times;
    MarkReader m_marks;
    const QList<SqlValue> m_g, m_gt;
};

// The tables whose change reshapes a pair (which rows the other reads take): all is read again.
const QSet<QString>& shapingTables() {
    static const QSet<QString> tables =
        TableSet::of<ClassGroup, Term, GradeCategory, Activity, Competency>().names();
    return tables;
}

} // namespace

std::optional<TermResultsInput> readTermResultsInput(Db& db, qint64 g, qint64 t) {
    Times times;
    const auto groups = readRows<ClassGroup>(db, times, QStringLiteral("WHERE id = ?"), {SqlValue(g)});
    if (groups.isEmpty())
        return std::nullopt;
    const auto terms = readRows<Term>(db, times, QStringLiteral("WHERE id = ?"), {SqlValue(t)});
    if (terms.isEmpty())
        return std::nullopt;

    TermResultsInput in;
    in.group = groups.first();
    in.term = terms.first();
    in.settings = readResultSettings(db);
    PairReader read(db, in);
    read.students();
    read.blocks();
    read.activities();
    read.grades();
    read.rubrics();
    read.assessments();
    read.competencies();
    read.criteria();
    read.activityCompetencies();
    read.activityCriteria();
    read.rubricLinks();
    read.studentCompetencies();
    read.points();
    read.attendance();
    return in;
}

bool refreshTermResultsInput(Db& db, TermResultsInput& in, const QSet<QString>& tables) {
    if (tables.intersects(shapingTables()))
        return false;
    if (tables.contains(SettingEntry::table().sqlName))
        in.settings = readResultSettings(db);
    // Each read with the tables it is read from, in reading order.
    using Step = void (PairReader::*)();
    static const QList<std::pair<TableSet, Step>> steps{
        {TableSet::of<Student>(), &PairReader::students},
        {TableSet::of<Grade>(), &PairReader::grades},
        {TableSet::of<Rubric, RubricLevel, RubricCriterion>(), &PairReader::rubrics},
        {TableSet::of<RubricAssessment>(), &PairReader::assessments},
        {TableSet::of<EvaluationCriterion>(), &PairReader::criteria},
        {TableSet::of<ActivityCompetency>(), &PairReader::activityCompetencies},
        {TableSet::of<ActivityEvaluationCriterion>(), &PairReader::activityCriteria},
        {TableSet::of<RubricCriterionLink>(), &PairReader::rubricLinks},
        {TableSet::of<ActivityStudentCompetency>(), &PairReader::studentCompetencies},
        {TableSet::of<PointEvent>(), &PairReader::points},
        {TableSet::of<AttendanceRecord>(), &PairReader::attendance},
    };
    PairReader read(db, in);
    for (const auto& [from, step] : steps)
        if (from.intersects(tables))
            (read.*step)();
    return true;
}

QList<TermResultsInput> readTermResultsInputs(Db& db, const QList<std::pair<qint64, qint64>>& pairs) {
    using Pair = std::pair<qint64, qint64>;
    Times times;
    QHash<qint64, ClassGroup> groups;
    for (ClassGroup& g : readRows<ClassGroup>(db, times, {}))
        groups.insert(g.id, std::move(g));
    QHash<qint64, Term> terms;
    for (Term& t : readRows<Term>(db, times, {}))
        terms.insert(t.id, std::move(t));
    const AppSettings settings = readResultSettings(db);

    QHash<qint64, QList<Student>> students; // by group
    for (Student& s : readRows<Student>(db, times, {}))
        students[s.groupId].append(std::move(s));
    QHash<Pair, QList<GradeCategory>> blocks;
    QHash<qint64, Pair> pairOfBlock;
    for (GradeCategory& c : readRows<GradeCategory>(db, times, QStringLiteral("ORDER BY sort_order, id"))) {
        pairOfBlock.insert(c.id, {c.groupId, c.termId});
        blocks[{c.groupId, c.termId}].append(std::move(c));
    }
    QHash<Pair, QList<Activity>> activities;
    QHash<qint64, Pair> pairOfActivity;
    for (Activity& a :
         readRows<Activity>(db, times, QStringLiteral("ORDER BY day, sort_order, created_at, uid, id"))) {
        const auto it = pairOfBlock.constFind(a.categoryId);
        if (it == pairOfBlock.cend())
            continue;
        pairOfActivity.insert(a.id, *it);
        activities[*it].append(std::move(a));
    }
    QHash<Pair, std::deque<Grade>> grades;
    forEachRow<Grade>(db, times, {}, {}, [&](Grade&& gr) {
        if (const auto it = pairOfActivity.constFind(gr.activityId); it != pairOfActivity.cend())
            grades[*it].push_back(std::move(gr));
    });
    QHash<qint64, RubricInput> rubrics;
    readRubrics(db, {}, {}, rubrics);

    QHash<Pair, TermResultsInput> byPair; // the link tables, gathered per pair
    auto pairOf = [&](qint64 activityId) -> TermResultsInput* {
        const auto it = pairOfActivity.constFind(activityId);
        return it == pairOfActivity.cend() ? nullptr : &byPair[*it];
    };
    QSet<qint64> rubricActivities;
    for (const auto& list : activities)
        for (const Activity& a : list)
            if (a.type == ActivityType::rubric)
                rubricActivities.insert(a.id);
    readLinks(db, kAssessments, {}, {},
              [&](qint64 a) { return rubricActivities.contains(a) ? pairOf(a) : nullptr; });
    for (const LinkTable* link :
         {&kActivityCompetencies, &kActivityCriteria, &kRubricLinks, &kStudentCompetencies})
        readLinks(db, *link, {}, {}, pairOf);

    QHash<qint64, QList<Competency>> competencies; // by group
    for (Competency& c :
         readRows<Competency>(db, times, QStringLiteral("ORDER BY sort_order, code, uid, id")))
        competencies[c.groupId].append(std::move(c));
    QHash<qint64, QList<EvaluationCriterion>> criteria; // by competency
    for (EvaluationCriterion& c :
         readRows<EvaluationCriterion>(db, times, QStringLiteral("ORDER BY sort_order, id")))
        criteria[c.competencyId].append(std::move(c));

    QHash<qint64, QList<std::pair<QString, PointInput>>> points; // by group, with the day
    eachRow(db, QStringLiteral("SELECT group_id, day, student_id, value FROM point_events"), {},
            [&](const SQLite::Statement& st) {
                points[st.getColumn(0).getInt64()].append(
                    {text(st, 1), PointInput{st.getColumn(2).getInt64(), st.getColumn(3).getInt64()}});
            });
    AttendanceTallies attendance;
    attendance.read(db);

    QList<TermResultsInput> out;
    out.reserve(pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const Pair& pair = pairs[i];
        const auto group = groups.constFind(pair.first);
        const auto term = terms.constFind(pair.second);
        if (group == groups.cend() || term == terms.cend())
            continue;
        TermResultsInput in = byPair.value(pair);
        in.group = *group;
        in.term = *term;
        in.settings = settings;
        in.students = students.value(pair.first);
        in.blocks = blocks.value(pair);
        in.activities = activities.value(pair);
        // Each pair's grades are handed over whole; a pair asked for again gets a copy.
        if (pairs.indexOf(pair, i + 1) < 0)
            in.grades = grades.take(pair);
        else
            in.grades = grades.value(pair);
        in.rubrics = rubrics;
        in.competencies = competencies.value(pair.first);
        for (const Competency& c : in.competencies)
            if (!c.studentId)
                in.criteria.append(criteria.value(c.id));
        // Criteria are read by sort order and id over the whole group, as a single pair reads them.
        std::stable_sort(in.criteria.begin(), in.criteria.end(),
                         [](const EvaluationCriterion& a, const EvaluationCriterion& b) {
                             return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
                         });
        const QString& start = term->startDay;
        const QString& end = term->endDay;
        for (const auto& [day, point] : points.value(pair.first))
            if (day >= start && day <= end)
                in.points.append(point);
        in.attendanceSummaries = attendance.summaries(pair.first, start, end);
        out.append(std::move(in));
    }
    return out;
}

} // namespace brevalo
