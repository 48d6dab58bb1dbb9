#include "data/repositories/term_results_service.h"

#include "base/text.h"
#include "data/curriculum/curriculum_rules.h"
#include "data/live_query.h"
#include "data/settings_keys.h"
#include "data/tables/table_ops.h"

#include <algorithm>

namespace brevalo {

namespace {

using IdList = QList<qint64>;

// "(?,?,…)" for an id list bound value by value.
QString inList(qsizetype n) {
    QString s = QStringLiteral("(");
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s + QLatin1Char(')');
}

QList<SqlValue> bindsOf(const IdList& ids) {
    QList<SqlValue> out;
    out.reserve(ids.size());
    for (qint64 id : ids)
        out.append(SqlValue(id));
    return out;
}

template <class R>
QList<R> rowsWhereIn(Db& db, const QString& column, const IdList& ids, const QString& order = {}) {
    return selectRows<R>(db, QStringLiteral("WHERE %1 IN %2 %3").arg(column, inList(ids.size()), order),
                         bindsOf(ids));
}

struct RubricData {
    QList<CriterionWeight> weights;
    QSet<qint64> levelIds;
    QHash<qint64, double> levelScores; // level id -> score
    QMap<int, double> criterionWeights;
};

QHash<QString, QString> readResultSettings(Db& db) {
    const QStringList& keys = TermResultsService::resultSettingKeys();
    auto st = db.prepare(
        QStringLiteral("SELECT key, value FROM settings WHERE key IN %1").arg(inList(keys.size())));
    for (int i = 0; i < keys.size(); ++i)
        st.bind(i + 1, keys[i].toStdString());
    QHash<QString, QString> values;
    while (st.executeStep())
        values.insert(QString::fromUtf8(st.getColumn(0).getText()),
                      QString::fromUtf8(st.getColumn(1).getText()));
    return values;
}

std::optional<GroupTermResults> compute(Db& db, qint64 g, qint64 t) {
    const auto groups = selectRows<ClassGroup>(db, QStringLiteral("WHERE id = ?"), {SqlValue(g)});
    if (groups.isEmpty())
        return std::nullopt;
    const auto terms = selectRows<Term>(db, QStringLiteral("WHERE id = ?"), {SqlValue(t)});
    if (terms.isEmpty())
        return std::nullopt;

    GroupTermResults r;
    r.group = groups.first();
    r.term = terms.first();
    r.settings = AppSettings::fromMap(readResultSettings(db));
    const bool missingAsZero = r.settings.missingAsZero;

    r.students = selectRows<Student>(db, QStringLiteral("WHERE group_id = ?"), {SqlValue(g)});
    std::sort(r.students.begin(), r.students.end(),
              [](const Student& a, const Student& b) { return compareStudents(a, b) < 0; });

    r.categories = selectRows<GradeCategory>(
        db, QStringLiteral("WHERE group_id = ? AND term_id = ? ORDER BY sort_order, id"),
        {SqlValue(g), SqlValue(t)});
    IdList blockIds;
    for (const auto& c : r.categories)
        blockIds.append(c.id);

    IdList activityIds;
    IdList rubricActivityIds;
    IdList rubricIds; // distinct, in activity order
    if (!blockIds.isEmpty()) {
        r.activities = rowsWhereIn<Activity>(db, QStringLiteral("category_id"), blockIds,
                                             QStringLiteral("ORDER BY day, sort_order, created_at, uid, id"));
        for (const auto& a : r.activities) {
            activityIds.append(a.id);
            if (a.type == ActivityType::rubric) {
                rubricActivityIds.append(a.id);
                if (a.rubricId && !rubricIds.contains(*a.rubricId))
                    rubricIds.append(*a.rubricId);
            }
        }
    }

    QSet<qint64> activitiesWithMarks;
    if (!activityIds.isEmpty()) {
        for (const Grade& gr : rowsWhereIn<Grade>(db, QStringLiteral("activity_id"), activityIds)) {
            r.grades.insert({gr.activityId, gr.studentId}, gr);
            if (gr.score || gr.status == GradeStatus::notSubmitted)
                activitiesWithMarks.insert(gr.activityId);
        }
    }

    // Each rubric read once, whatever the number of activities using it.
    QHash<qint64, RubricData> rubrics;
    if (!rubricIds.isEmpty()) {
        for (const Rubric& rb : rowsWhereIn<Rubric>(db, QStringLiteral("id"), rubricIds))
            rubrics.insert(rb.id, {});
        for (const RubricLevel& l :
             rowsWhereIn<RubricLevel>(db, QStringLiteral("rubric_id"), rubricIds,
                                      QStringLiteral("ORDER BY score, sort_order, id"))) {
            auto it = rubrics.find(l.rubricId);
            if (it == rubrics.end())
                continue;
            it->levelIds.insert(l.id);
            it->levelScores.insert(l.id, l.score);
        }
        for (const RubricCriterion& c : rowsWhereIn<RubricCriterion>(
                 db, QStringLiteral("rubric_id"), rubricIds, QStringLiteral("ORDER BY sort_order, id"))) {
            auto it = rubrics.find(c.rubricId);
            if (it == rubrics.end())
                continue;
            it->weights.append({int(c.id), c.weight});
            it->criterionWeights.insert(int(c.id), c.weight);
        }
    }

    QHash<ActivityStudentKey, QHash<qint64, qint64>> assessments; // -> rubric criterion -> level
    if (!rubricActivityIds.isEmpty()) {
        for (const RubricAssessment& a :
             rowsWhereIn<RubricAssessment>(db, QStringLiteral("activity_id"), rubricActivityIds)) {
            assessments[{a.activityId, a.studentId}].insert(a.criterionId, a.levelId);
            activitiesWithMarks.insert(a.activityId);
        }
    }

    const auto allCompetencies = selectRows<Competency>(
        db, QStringLiteral("WHERE group_id = ? ORDER BY sort_order, code, uid"), {SqlValue(g)});
    QSet<qint64> supportPlan;
    for (const auto& s : r.students)
        if (s.supportPlan)
            supportPlan.insert(s.id);
    QHash<qint64, QList<Competency>> personal; // student -> personal competencies
    QHash<qint64, qint64> personalOwner;       // competency -> student
    IdList groupCompetencyIds;
    QStringList origins;
    for (const auto& c : allCompetencies) {
        if (!c.studentId) {
            r.competencies.append(c);
            groupCompetencyIds.append(c.id);
            origins.append(c.origin);
        } else if (supportPlan.contains(*c.studentId)) {
            personal[*c.studentId].append(c);
            personalOwner.insert(c.id, *c.studentId);
        }
    }

    QHash<int, QSet<int>> activityCompetencies;
    QHash<int, QSet<int>> activityCriteria;
    QHash<int, QMap<int, int>> rubricLinks;
    QHash<qint64, QHash<qint64, QSet<qint64>>> personalMarks; // student -> activity -> competencies
    if (!activityIds.isEmpty()) {
        for (const auto& l : rowsWhereIn<ActivityCompetency>(db, QStringLiteral("activity_id"), activityIds))
            activityCompetencies[int(l.activityId)].insert(int(l.competencyId));
        for (const auto& l :
             rowsWhereIn<ActivityEvaluationCriterion>(db, QStringLiteral("activity_id"), activityIds))
            activityCriteria[int(l.activityId)].insert(int(l.criterionId));
        for (const auto& l : rowsWhereIn<RubricCriterionLink>(db, QStringLiteral("activity_id"), activityIds))
            rubricLinks[int(l.activityId)].insert(int(l.rubricCriterionId), int(l.criterionId));
        if (!personalOwner.isEmpty()) {
            for (const auto& l :
                 rowsWhereIn<ActivityStudentCompetency>(db, QStringLiteral("activity_id"), activityIds)) {
                if (personalOwner.value(l.competencyId, -1) == l.studentId)
                    personalMarks[l.studentId][l.activityId].insert(l.competencyId);
            }
        }
    }

    QList<std::pair<int, int>> criterionCompetency;
    if (!groupCompetencyIds.isEmpty()) {
        auto criteria =
            rowsWhereIn<EvaluationCriterion>(db, QStringLiteral("competency_id"), groupCompetencyIds,
                                             QStringLiteral("ORDER BY sort_order, id"));
        QHash<qint64, int> position;
        for (int i = 0; i < groupCompetencyIds.size(); ++i)
            position.insert(groupCompetencyIds[i], i);
        std::stable_sort(criteria.begin(), criteria.end(),
                         [&](const EvaluationCriterion& a, const EvaluationCriterion& b) {
                             const int pa = position.value(a.competencyId),
                                       pb = position.value(b.competencyId);
                             if (pa != pb)
                                 return pa < pb;
                             if (a.sortOrder != b.sortOrder)
                                 return a.sortOrder < b.sortOrder;
                             const QString ua = a.uid.value_or(QString()), ub = b.uid.value_or(QString());
                             if (ua != ub)
                                 return ua < ub;
                             return a.id < b.id;
                         });
        r.criteria = criteria;
        for (const auto& c : r.criteria)
            criterionCompetency.append({int(c.id), int(c.competencyId)});
    }

    QHash<int, QMap<int, double>> rubricWeights;
    for (const auto& a : r.activities)
        if (a.type == ActivityType::rubric && a.rubricId && rubrics.contains(*a.rubricId))
            rubricWeights.insert(int(a.id), rubrics.value(*a.rubricId).criterionWeights);

    const QList<SqlValue> termBinds{SqlValue(g), SqlValue(r.term.startDay), SqlValue(r.term.endDay)};
    const QString inTerm = QStringLiteral("WHERE group_id = ? AND day >= ? AND day <= ?");
    // Only the columns used: these are the largest reads of a load.
    QHash<qint64, QList<qint64>> points;
    {
        auto st = db.prepare(QStringLiteral("SELECT student_id, value FROM point_events ") + inTerm);
        bindAll(st, termBinds);
        while (st.executeStep())
            points[st.getColumn(0).getInt64()].append(st.getColumn(1).getInt64());
    }
    QHash<qint64, QList<AttendanceMark>> marks;
    {
        auto st = db.prepare(QStringLiteral("SELECT student_id, status, justified, day, session "
                                            "FROM attendance_records ") +
                             inTerm);
        bindAll(st, termBinds);
        while (st.executeStep())
            marks[st.getColumn(0).getInt64()].append(
                {enumFromName<AttendanceStatus>(QString::fromUtf8(st.getColumn(1).getText())),
                 st.getColumn(2).getInt() != 0, QString::fromUtf8(st.getColumn(3).getText()),
                 st.getColumn(4).getInt()});
    }

    const QList<CategoryInput> blockInputs = r.categoryInputs();
    QList<ActivityInput> activityInputs;
    for (const auto& a : r.activities)
        activityInputs.append({int(a.id), int(a.categoryId), a.weight});

    for (const Student& student : r.students) {
        StudentTermData d;
        d.student = student;
        CurriculumInputs in;
        in.activities = activityInputs;
        const auto myMarks = personalMarks.value(student.id);

        for (const Activity& a : r.activities) {
            const auto gradeIt = r.grades.constFind({a.id, student.id});
            const Grade* grade = gradeIt == r.grades.cend() ? nullptr : &*gradeIt;
            std::optional<double> mark;
            double maxScore = a.maxScore;
            std::optional<double> rubricResultScore;
            if (a.type == ActivityType::rubric) {
                const RubricData* rubric =
                    a.rubricId && rubrics.contains(*a.rubricId) ? &*rubrics.constFind(*a.rubricId) : nullptr;
                LevelScores levels;
                const auto asIt = assessments.constFind({a.id, student.id});
                if (rubric && asIt != assessments.cend()) {
                    for (auto it = asIt->cbegin(); it != asIt->cend(); ++it)
                        if (rubric->levelIds.contains(it.value()))
                            levels.insert(int(it.key()), rubric->levelScores.value(it.value()));
                    in.levelScores.insert(int(a.id), levels);
                }
                const RubricResult rr =
                    rubricScore(rubric ? rubric->weights : QList<CriterionWeight>{}, levels);
                d.rubricResults.insert(a.id, rr);
                mark = rr.score;
                rubricResultScore = rr.score;
                maxScore = 10;
            } else if (grade) {
                mark = grade->score;
            }
            const std::optional<GradeStatus> status = grade ? std::optional(grade->status) : std::nullopt;
            const auto score =
                normalizedScore(mark, status, maxScore, missingAsZero, activitiesWithMarks.contains(a.id));
            d.scores.insert(a.id, score);
            in.scores.insert(int(a.id), score);
            if (status == GradeStatus::notSubmitted ||
                (a.type == ActivityType::rubric && !rubricResultScore && score == 0.0))
                in.zeroActivities.insert(int(a.id));
        }

        for (qint64 v : points.value(student.id)) {
            d.netPoints += int(v);
            if (v >= 1)
                d.positivePoints += int(v);
            else
                d.negativePoints += int(-v);
        }
        d.attendance = summarizeAttendance(marks.value(student.id));

        d.personalCompetencies = personal.value(student.id);
        d.personalMarks = myMarks;

        for (qint64 id : groupCompetencyIds)
            in.competencyIds.append(int(id));
        for (const auto& c : d.personalCompetencies)
            in.competencyIds.append(int(c.id));
        in.activityCompetencies = activityCompetencies;
        in.activityCriteria = activityCriteria;
        in.rubricLinks = rubricLinks;
        for (auto it = myMarks.cbegin(); it != myMarks.cend(); ++it) {
            QSet<int> set;
            for (qint64 c : it.value())
                set.insert(int(c));
            in.activityCompetencies.insert(int(it.key()), set);
            in.activityCriteria.remove(int(it.key()));
            in.rubricLinks.remove(int(it.key()));
        }
        in.criterionCompetency = criterionCompetency;
        in.rubricWeights = rubricWeights;
        const CurriculumAverages averages = curriculumAverages(in);

        d.result = computeTermResult(activityInputs, in.scores, blockInputs, d.netPoints);
        for (qint64 id : groupCompetencyIds)
            d.competencyAverages.insert(id, averages.competency(int(id)));
        for (const auto& c : d.personalCompetencies)
            d.personalAverages.insert(c.id, averages.competency(int(c.id)));
        for (const auto& [criterion, _] : averages.criteria)
            d.criterionAverages.insert(criterion, averages.criterion(criterion));
        r.byStudent.insert(student.id, std::move(d));
    }

    r.stage = curriculumStageOf(origins, r.group.uid);
    return r;
}

} // namespace

const TableSet& TermResultsService::watchedTables() {
    static const TableSet tables =
        TableSet::of<ClassGroup, Student, Term, GradeCategory, Activity, Grade, Rubric, RubricLevel,
                     RubricCriterion, RubricAssessment, Competency, ActivityCompetency,
                     ActivityStudentCompetency, EvaluationCriterion, ActivityEvaluationCriterion,
                     RubricCriterionLink, PointEvent, AttendanceRecord, SettingEntry>();
    return tables;
}

const QStringList& TermResultsService::resultSettingKeys() {
    static const QStringList keys{settingKey::gradeScale.name(), settingKey::missingAsZero.name(),
                                  settingKey::schoolName.name(), settingKey::teacherName.name()};
    return keys;
}

std::optional<GroupTermResults> TermResultsService::load(Db& db, qint64 groupId, qint64 termId) {
    return db.transaction([&] {
        try {
            return compute(db, groupId, termId);
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
    });
}

QFuture<std::optional<GroupTermResults>> TermResultsService::load(qint64 groupId, qint64 termId) const {
    return m_db.run([groupId, termId](Db& db) { return load(db, groupId, termId); });
}

Stream<std::optional<GroupTermResults>> TermResultsService::watch(qint64 groupId, qint64 termId) const {
    LiveQueryOptions options;
    options.key = LiveQueryKey::of<TermResultsService>(groupId, termId);
    return m_db.watch<std::optional<GroupTermResults>>(
        watchedTables(), [groupId, termId](Db& db) { return load(db, groupId, termId); }, options);
}

} // namespace brevalo
