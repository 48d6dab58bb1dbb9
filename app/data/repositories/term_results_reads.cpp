/*
 * Reads from the database what the results of one group and term are computed from. A full read
 * fetches the group, term and settings, then lets a PairReader fill the input table by table; a
 * refresh runs just the steps whose tables changed, and refuses when a change could alter which
 * rows the other steps take. Steps look at blocks, activities or competencies already in the input
 * to skip needless queries, so those must be read before the steps that depend on them. The rubric
 * and link readers work on any WHERE clause, and the list form of the bulk read gathers its
 * results from a callback.
 */
#include "data/repositories/term_results_input.h"

#include "data/repositories/term_results_attendance.h"
#include "data/repositories/term_results_read_support.h"
#include "data/repositories/term_results_service.h"
#include "data/tables/table_set.h"

#include <algorithm>

namespace brevalo {

namespace term_reads {

// One placeholder is made for each key, in step with the binds. A setting with no row is simply
// absent from the map given to fromMap.
AppSettings readResultSettings(Db& db) {
    const QStringList& keys = TermResultsService::resultSettingKeys();
    QList<SqlValue> binds;
    for (const QString& key : keys)
        binds.append(SqlValue(key));
    QHash<QString, QString> values;
    eachRow(
        db,
        QStringLiteral("SELECT key, value FROM settings WHERE key IN (%1)").arg(sqlPlaceholders(keys.size())),
        binds, [&](const RowCursor& st) { values.insert(st.text(0), st.text(1)); });
    return AppSettings::fromMap(values);
}

// Runs three statements with the same binds: the rubrics, their levels and their criteria. The
// clause is reused inside a subquery for the last two, so it must make sense after "FROM rubrics"
// and may hold no ORDER BY need of its own. An empty clause reads every rubric and leaves the
// subquery out.
void readRubrics(Db& db, const QString& where, const QList<SqlValue>& binds,
                 QHash<qint64, RubricInput>& rubrics) {
    // Each rubric gets its entry first, so one without levels or criteria is still found later. An
    // entry already in the hash is replaced by an empty one.
    eachRow(db, QStringLiteral("SELECT id FROM rubrics ") + where, binds,
            [&](const RowCursor& st) { rubrics.insert(st.integer(0), {}); });
    const QString inRubrics =
        where.isEmpty()
            ? QString()
            : QStringLiteral("WHERE rubric_id IN (SELECT id FROM rubrics ") + where + QLatin1Char(')');
    eachRow(db,
            QStringLiteral("SELECT rubric_id, id, score FROM rubric_levels %1 ORDER BY score, sort_order, id")
                .arg(inRubrics),
            binds, [&](const RowCursor& st) {
                // Looked up with find so that a row of an unlisted rubric is skipped and does not
                // create an entry.
                auto it = rubrics.find(st.integer(0));
                if (it != rubrics.end())
                    it->levelScores.insert(st.integer(1), st.real(2));
            });
    eachRow(db,
            QStringLiteral("SELECT rubric_id, id, weight FROM rubric_criteria %1 ORDER BY sort_order, id")
                .arg(inRubrics),
            binds, [&](const RowCursor& st) {
                auto it = rubrics.find(st.integer(0));
                if (it == rubrics.end())
                    return;
                const int id = int(st.integer(1));
                const double weight = st.real(2);
                // The weights are kept twice: the list keeps the criteria in reading order for the
                // rubric score, and the map gives the weight by criterion id for the curriculum
                // averages.
                it->weights.append({id, weight});
                it->criterionWeights.insert(id, weight);
            });
}

// readLinks puts activity_id in column 0, so the columns named here start at 1: student 1,
// criterion 2, level 3. The text and the indexes in the function must change together.
const LinkTable kAssessments{"student_id, criterion_id, level_id FROM rubric_assessments",
                             [](TermResultsInput& in, qint64 a, const RowCursor& st) {
                                 in.assessments.append({a, idAt(st, 1), idAt(st, 2), idAt(st, 3)});
                             }};
const LinkTable kActivityCompetencies{"competency_id FROM activity_competencies",
                                      [](TermResultsInput& in, qint64 a, const RowCursor& st) {
                                          in.activityCompetencies.append({a, idAt(st, 1)});
                                      }};
const LinkTable kActivityCriteria{"criterion_id FROM activity_evaluation_criteria",
                                  [](TermResultsInput& in, qint64 a, const RowCursor& st) {
                                      in.activityCriteria.append({a, idAt(st, 1)});
                                  }};
const LinkTable kRubricLinks{"rubric_criterion_id, criterion_id FROM rubric_criterion_links",
                             [](TermResultsInput& in, qint64 a, const RowCursor& st) {
                                 in.rubricLinks.append({a, idAt(st, 1), idAt(st, 2)});
                             }};
// Rows are taken as they are, whoever owns the competency; computeTermResults later keeps those
// where student and owner match.
const LinkTable kStudentCompetencies{"student_id, competency_id FROM activity_student_competencies",
                                     [](TermResultsInput& in, qint64 a, const RowCursor& st) {
                                         in.studentCompetencies.append({a, idAt(st, 1), idAt(st, 2)});
                                     }};

} // namespace term_reads

using namespace term_reads;

namespace {

// The reads of one pair, table by table, so that a change to one table reads that one alone.
class PairReader {
public:
    // The binds are copied from the input now, so its group and term must be set before the reader
    // is made. m_gt holds group then term, the order of the placeholders in kBlocks.
    PairReader(Db& db, TermResultsInput& in)
        : m_db(db), m_in(in), m_g{SqlValue(in.group.id)}, m_gt{SqlValue(in.group.id), SqlValue(in.term.id)} {}

    // No order is asked for, as computeTermResults sorts the students itself.
    void students() {
        m_in.students = readRows<Student>(m_db, m_times, QStringLiteral("WHERE group_id = ?"), m_g);
    }
    void blocks() {
        m_in.blocks = readRows<GradeCategory>(
            m_db, m_times, QStringLiteral("WHERE group_id = ? AND term_id = ? ORDER BY sort_order, id"),
            m_gt);
    }
    // Needs the blocks read first. The list is cleared before the check, so a pair without blocks
    // ends with no activities and not with those of an earlier read.
    void activities() {
        m_in.activities.clear();
        if (!m_in.blocks.isEmpty())
            m_in.activities = readRows<Activity>(
                m_db, m_times,
                QStringLiteral("WHERE category_id IN %1 ORDER BY day, sort_order, created_at, uid, id")
                    .arg(kBlocks),
                m_gt);
    }
    // Appending to what a previous read left would double the rows on a refresh, hence the clear.
    void grades() {
        m_in.grades.clear();
        if (!m_in.activities.isEmpty())
            forEachRow<Grade>(m_db, m_times, QStringLiteral("WHERE activity_id IN ") + acts(), m_gt,
                              [this](Grade&& g) { m_in.grades.push_back(std::move(g)); });
    }
    void rubrics() {
        m_in.rubrics.clear();
        // The check just decides whether to query at all. The query itself takes the rubric of any
        // activity in the pair's blocks, whatever the activity's type.
        if (anyRubric())
            readRubrics(
                m_db,
                QStringLiteral("WHERE id IN (SELECT rubric_id FROM activities WHERE category_id IN %1)")
                    .arg(kBlocks),
                m_gt, m_in.rubrics);
    }
    void assessments() {
        m_in.assessments.clear();
        // Without a rubric activity there is nothing to fetch, and the cleared list is the answer.
        if (std::none_of(m_in.activities.cbegin(), m_in.activities.cend(),
                         [](const Activity& a) { return a.type == ActivityType::rubric; }))
            return;
        // The type comes first because its placeholder stands before the two of kBlocks in the
        // clause below.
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
    // Needs the competencies read first. Criteria of personal competencies are left out by the
    // student_id IS NULL condition, and with no group competency the query is skipped.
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
    // links adds rows to the list and does not empty it, so each of these steps clears its own
    // list first.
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
        // With no personal competency in the group, no link could find an owner, so the read is
        // spared.
        if (std::any_of(m_in.competencies.cbegin(), m_in.competencies.cend(),
                        [](const Competency& c) { return c.studentId.has_value(); }))
            links(kStudentCompetencies);
    }
    void points() {
        m_in.points.clear();
        // Both ends of the term count: an event on the first or the last day is included.
        eachRow(m_db, QStringLiteral("SELECT student_id, value FROM point_events ") + kInTerm, termBinds(),
                [&](const RowCursor& st) {
                    m_in.points.append({st.integer(0), st.integer(1)});
                });
    }
    void attendance() {
        m_in.attendance.clear();
        eachRow(
            m_db,
            QStringLiteral("SELECT student_id, status, justified, day, session FROM attendance_records ") +
                kInTerm,
            termBinds(), [&](const RowCursor& st) {
                // Column 0 is the student; the mark is read from column 1 onwards, so status,
                // justified, day and session must keep their places in the SELECT.
                m_in.attendance.push_back({st.integer(0), m_marks.read(st, 1)});
            });
    }

private:
    // Holds two placeholders, group then term. A statement that includes it must bind m_gt at that
    // point, as acts() also requires.
    static inline const QString kBlocks =
        QStringLiteral("(SELECT id FROM categories WHERE group_id = ? AND term_id = ?)");
    // Its three placeholders are filled by termBinds in this order: group, first day, last day.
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
        // readLinks asks which input a row belongs to. The WHERE clause has already narrowed the
        // rows to this pair, so the activity id need not be looked at.
        TermResultsInput* in;
        TermResultsInput* operator()(qint64) const { return in; }
    };
    Self self() { return {&m_in}; }
    void links(const LinkTable& link) {
        // No activities means no possible links, so the caller's cleared list stays empty without
        // a query.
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
    // These rows decide which others belong to the pair. A changed Activity row, for example, may
    // move the activity to another block and so change which grades, rubrics and links are to be
    // read.
    static const QSet<QString> tables =
        TableSet::of<ClassGroup, Term, GradeCategory, Activity, Competency>().names();
    return tables;
}

} // namespace

// A missing group or term ends the read before any other table is touched.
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
    // Made after group and term are set, because the constructor copies their ids into its binds.
    PairReader read(db, in);
    read.students();
    read.blocks();
    // Order matters from here: activities look at the blocks, the grades, rubrics, assessments and
    // links look at the activities, and criteria and studentCompetencies look at the competencies.
    // Read earlier, they would find an empty list and skip their query.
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
    // Checked before anything is written, so on this refusal the input is as it was.
    if (tables.intersects(shapingTables()))
        return false;
    // Settings are handled apart because they do not come through PairReader.
    if (tables.contains(SettingEntry::table().sqlName))
        in.settings = readResultSettings(db);
    // Each read with the tables it is read from, in reading order.
    using Step = void (PairReader::*)();
    // Each step can run alone here, since the blocks, activities and competencies it checks are
    // known to be unchanged. The three rubric tables share one step, so changes to levels and
    // criteria together cause a single run of it.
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
    // One slot for each pair, filled by index, so the order in which inputs arrive does not
    // matter. A pair that is not handed over leaves its slot empty.
    std::vector<std::optional<TermResultsInput>> read(size_t(pairs.size()));
    readTermResultsInputs(db, pairs,
                          [&](qsizetype i, TermResultsInput&& input) { read[size_t(i)] = std::move(input); });
    QList<TermResultsInput> out;
    out.reserve(pairs.size());
    // Empty slots are dropped, so positions may shift: if the second of three pairs is gone, the
    // third pair's input is at index 1. Callers should go by the group and term in each input.
    for (std::optional<TermResultsInput>& input : read)
        if (input)
            out.append(std::move(*input));
    return out;
}

} // namespace brevalo
