/*
 * Fills a database with one made-up class: a group, its students, graded blocks and activities,
 * scores, competencies, attendance and point events. loadDemoData does all the writing inside a
 * single transaction, and each step keeps the ids it gets back for the rows that later steps
 * insert, so parents come before children. demoClassDays first fixes the school days that
 * activities, attendance and points are dated on. Every varying value comes from one fixed-seed
 * generator, which makes the order of the draws part of the result.
 */
#include "data/demo/demo_data.h"

#include "base/app_error.h"
#include "base/format.h"
#include "data/course_terms/course_template.h"
#include "data/curriculum/curriculum_rules.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"
#include "domain/school_year.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <random>

namespace brevalo {

namespace {

// Serves both as the new group's subject and as the key looked up in the catalogue. A catalogue
// without a subject of this name leads to the plain competencies.
const QString kSubject = QStringLiteral("Matemàtiques");
// The catalogue names the cycle "1r, 2n i 3r d'ESO"; any cycle named so counts.
const QString kCycle = QStringLiteral("1r, 2n i 3r");

// Takes the first cycle that equals kCycle or continues it after a space. The space keeps out a
// name that merely begins with the same letters, such as one ending in "3rs".
std::optional<QString> demoCycle(const CurriculumSubject& subject) {
    for (const QString& cycle : subject.cycles())
        if (cycle == kCycle || cycle.startsWith(kCycle + QLatin1Char(' ')))
            return cycle;
    return std::nullopt;
}
// The value is larger than a signed 32-bit integer can hold, hence the 64-bit type.
constexpr qint64 kTeal = 0xFF00897BLL;

// A boy's name first, then a girl's, and so on; every name and surname differs.
const std::array<const char*, kDemoStudentCount> kFirstNames{
    "Arnau", "Laia",    "Pol",   "Júlia",   "Marc",    "Martina", "Jan",   "Carla",
    "Oriol", "Aina",    "Biel",  "Clàudia", "Pau",     "Ona",     "Jordi", "Berta",
    "Nil",   "Mariona", "Roger", "Paula",   "Guillem", "Queralt", "Èric",  "Noa"};
// Two surnames per student: student j takes entries 2j and 2j + 1, so the first is "Puig Vila" and
// the second "Ferrer Soler".
const std::array<const char*, kDemoStudentCount * 2> kSurnames{
    "Puig",   "Vila",    "Ferrer",   "Soler",  "Serra",  "Font",     "Pujol",    "Roca",
    "Casals", "Riera",   "Coll",     "Prat",   "Bosch",  "Camps",    "Vidal",    "Sala",
    "Mas",    "Torrent", "Planas",   "Batlle", "Costa",  "Pons",     "Esteve",   "Roig",
    "Rovira", "Masó",    "Comas",    "Carbó",  "Bonet",  "Canals",   "Oliveras", "Arnau",
    "Grau",   "Sabater", "Valls",    "Fabra",  "Codina", "Busquets", "Noguera",  "Cardona",
    "Tarrés", "Gisbert", "Figueras", "Pagès",  "Boix",   "Balcells", "Miró",     "Dalmau"};

// `block` is a position in the `blocks` array of loadDemoData, not a database id.
struct DemoActivity {
    int block;
    const char* name;
    double maxScore;
};
// The position in this list is also the index into kCriteriaLinks, into the links of
// plainCompetencies and into the special grades of loadDemoData, so reordering or adding a row
// means changing those too.
const std::array<DemoActivity, 5> kDemoActivities{{{0, "Examen: nombres enters", 10},
                                                   {1, "Problemes de fraccions", 10},
                                                   {1, "Projecte: estadística de la classe", 10},
                                                   {0, "Examen: fraccions i decimals", 20},
                                                   {1, "Dossier d'equacions", 10}}};

// Criterion codes each activity is linked to on the curriculum path.
const std::array<std::array<const char*, 2>, 5> kCriteriaLinks{
    {{"1.1", "1.4"}, {"1.2", "1.3"}, {"7.1", "9.1"}, {"1.4", "2.1"}, {"2.1", "2.2"}}};

// The same sequence of draws on every load.
class DemoRandom {
public:
    // The standard fixes the output of this engine for a given seed, and `next` turns it into a
    // double itself by keeping the top 53 bits, as many as a double holds exactly. The library's
    // distributions may differ between implementations.
    DemoRandom() : m_engine(42) {}
    // Uniform in [0, 1).
    double next() { return double(m_engine() >> 11) * 0x1.0p-53; }
    // Gives 0 to count - 1: a draw of 0.7 with 24 gives 16. The count must be at least 1, because
    // 0 would give -1.
    int index(int count) { return std::min(count - 1, int(next() * count)); }

private:
    std::mt19937_64 m_engine;
};

// Callers use the returned value as the id of the new row when they insert rows that point to it.
template <class C> qint64 insertCached(StatementCache& cache, const C& row) {
    return insertColumns(cache, C::table(), row.toColumns(), row.toString());
}

// Qt numbers the days from Monday as 1 to Sunday as 7.
bool isWeekday(const QString& day) {
    return parseDayKeyDate(day).dayOfWeek() <= 5;
}

// Stores the subject's competencies for the cycle in the group, then links each activity to its
// criteria. The ids must be in the order of kDemoActivities and no more than kCriteriaLinks has
// rows, since `at` throws beyond that.
void linkCurriculum(Db& db, StatementCache& cache, qint64 groupId, const CurriculumSubject& subject,
                    const QString& cycle, const QList<qint64>& activityIds) {
    QList<CurriculumCompetencyItem> items;
    for (const CurriculumCompetency& competency : subject.competencies) {
        CurriculumCompetencyItem item;
        item.code = QStringLiteral("CE%1").arg(competency.number);
        item.statement = competency.statement;
        for (const CurriculumCriterion& criterion : competency.criteriaOf(cycle))
            item.criteria.append({criterion.code, criterion.text});
        items.append(item);
    }
    // Has to come before the query below, which reads the criteria back to learn the ids they were
    // given. kCriteriaLinks knows them only by code.
    GradebookRepository::addCurriculumCompetencies(db, items, groupId, curriculumOrigin(subject.name, cycle));
    QHash<QString, qint64> criteria;
    for (const EvaluationCriterion& criterion : selectRows<EvaluationCriterion>(
             db, QStringLiteral("WHERE competency_id IN (SELECT id FROM competencies WHERE group_id = ?)"),
             {groupId}))
        criteria.insert(criterion.code, criterion.id);
    for (int i = 0; i < activityIds.size(); ++i) {
        for (const char* code : kCriteriaLinks.at(i)) {
            const auto found = criteria.constFind(QString::fromUtf8(code));
            // A code the catalogue lacks for this cycle is skipped, so the activity just ends up
            // with fewer links.
            if (found == criteria.constEnd())
                continue;
            ActivityEvaluationCriteriaCompanion link;
            link.activityId = activityIds.at(i);
            link.criterionId = *found;
            insertCached(cache, link);
        }
    }
}

// The fallback when no catalogue, subject or matching cycle is found: two competencies without
// criteria, linked directly to the activities.
void plainCompetencies(StatementCache& cache, qint64 groupId, const QList<qint64>& activityIds) {
    const std::array<std::pair<const char*, const char*>, 2> plain{
        {{"CE1", "Resolució de problemes"}, {"CE2", "Raonament i prova"}}};
    // Activity positions for each competency. Activity 3 is in both rows, and together they cover
    // all five activities.
    const std::array<std::array<int, 3>, 2> links{{{0, 1, 3}, {2, 3, 4}}};
    for (int c = 0; c < 2; ++c) {
        CompetenciesCompanion competency;
        competency.groupId = groupId;
        competency.code = QString::fromUtf8(plain.at(c).first);
        competency.description = QString::fromUtf8(plain.at(c).second);
        competency.sortOrder = c;
        const qint64 id = insertCached(cache, competency);
        for (int activity : links.at(c)) {
            ActivityCompetenciesCompanion link;
            link.activityId = activityIds.at(activity);
            link.competencyId = id;
            insertCached(cache, link);
        }
    }
}

} // namespace

// Lists the weekdays among the last 35 days of the term up to today, in ascending order. Day keys
// are compared as strings, which relies on their text order being date order. If the term began on
// a Monday and today is the Friday of its second week, the start cuts the window and ten days
// remain.
QList<QString> demoClassDays(const Term& term, const QString& today) {
    QString last = std::min(today, term.endDay);
    // With today before the term, the window becomes its first 35 days, or the whole term if that
    // is shorter.
    if (last < term.startDay)
        last = std::min(addDays(term.startDay, 34), term.endDay);
    const QString first = std::max(addDays(last, -34), term.startDay);
    QList<QString> days;
    for (QString day = first; day <= last; day = addDays(day, 1))
        if (isWeekday(day))
            days.append(day);
    // A window that holds only a weekend would leave the list empty, but loadDemoData indexes into
    // it and needs at least one day.
    if (days.isEmpty())
        days.append(last);
    return days;
}

qint64 loadDemoData(Db& db, const std::optional<CurriculumCatalog>& catalog, const QDateTime& now) {
    // Draws are taken in turn for abilities, scores, attendance and points. One draw more or less
    // in an early step changes everything generated after it.
    DemoRandom random;
    const QString today = dayKey(now);
    return db.transaction([&] {
        const int year = schoolYearOf(now);
        // Runs before the terms are read, so that the lookup below sees whatever it sets up for
        // the course.
        startCourse(db, year);
        const std::optional<Term> term =
            termForDay(termsOfCourse(SettingsRepository::getTerms(db), year), today);
        if (!term)
            throw AppError(QStringLiteral("El curs %1 no té trimestres").arg(courseLabel(year)));
        const QList<QString> days = demoClassDays(*term, today);
        const int dayCount = int(days.size());

        StatementCache cache(db);
        const qint64 groupId = GroupsRepository::createGroup(db, kDemoGroupName, kSubject, kTeal);
        QList<qint64> students;
        for (int j = 0; j < kDemoStudentCount; ++j) {
            StudentsCompanion student;
            student.groupId = groupId;
            student.firstName = QString::fromUtf8(kFirstNames.at(j));
            student.lastName = QString::fromUtf8(kSurnames.at(2 * j)) + QLatin1Char(' ') +
                               QString::fromUtf8(kSurnames.at(2 * j + 1));
            students.append(insertCached(cache, student));
        }

        // The weights add up to 100. "Actitud" has no activities, as no row of kDemoActivities
        // names block 2.
        const std::array<std::tuple<const char*, double, CategoryKind>, 3> blocks{
            {{"Exàmens", 50, CategoryKind::standard},
             {"Treballs", 30, CategoryKind::standard},
             {"Actitud", 20, CategoryKind::dailyPoints}}};
        QList<qint64> blockIds;
        for (int b = 0; b < 3; ++b) {
            CategoriesCompanion block;
            block.groupId = groupId;
            block.termId = term->id;
            block.name = QString::fromUtf8(std::get<0>(blocks.at(b)));
            block.weight = std::get<1>(blocks.at(b));
            block.kind = std::get<2>(blocks.at(b));
            block.pointValue = 0.5;
            block.pointsBase = 5.0;
            block.sortOrder = b;
            blockIds.append(insertCached(cache, block));
        }

        QList<qint64> activityIds;
        for (int i = 0; i < int(kDemoActivities.size()); ++i) {
            // Places the activities at the middles of five equal stretches of the days: 25 days
            // give indexes 2, 7, 12, 17 and 22. The divisor must match the number of activities,
            // or the index could run past the last day.
            const int dayIndex = int(roundHalfAwayFromZero((dayCount - 1) * (i + 0.5) / 5.0));
            ActivitiesCompanion activity;
            activity.categoryId = blockIds.at(kDemoActivities.at(i).block);
            activity.name = QString::fromUtf8(kDemoActivities.at(i).name);
            activity.maxScore = kDemoActivities.at(i).maxScore;
            activity.sortOrder = i;
            activity.day = days.at(dayIndex);
            activityIds.append(insertCached(cache, activity));
        }

        // One level per student, from 3.5 up to 9.5, drawn once so that a student's scores stay
        // around it in all activities.
        QList<double> ability;
        for (int j = 0; j < kDemoStudentCount; ++j)
            ability.append(3.5 + 6 * random.next());

        for (int i = 0; i < int(kDemoActivities.size()); ++i) {
            for (int j = 0; j < kDemoStudentCount; ++j) {
                // Moves the level by up to 1.5 either way and keeps it within 0 to 10.
                const double x = std::clamp(ability.at(j) + 3 * random.next() - 1.5, 0.0, 10.0);
                // Scales to the activity's maximum and rounds to half points: 7.3 out of 10 with a
                // maximum of 20 gives 29.2, then 29, then 14.5.
                const double score = roundHalfAwayFromZero(2 * x * kDemoActivities.at(i).maxScore / 10) / 2;
                GradeStatus status = GradeStatus::normal;
                // The score is drawn even for these fixed exceptions, so changing them does not
                // shift the later draws.
                if ((i == 0 && j == 5) || (i == 3 && j == 17))
                    status = GradeStatus::notSubmitted;
                else if (i == 2 && j == 11)
                    status = GradeStatus::exempt;
                GradesCompanion grade;
                grade.activityId = activityIds.at(i);
                grade.studentId = students.at(j);
                grade.status = status;
                // Only a normal grade carries a score; for the other statuses the field is left
                // unset.
                if (status == GradeStatus::normal)
                    grade.score = std::optional<double>(score);
                insertCached(cache, grade);
            }
        }

        // A cycle can be found only when there is a subject, so testing `cycle` alone is enough
        // before both are dereferenced.
        const std::optional<CurriculumSubject> subject = catalog ? catalog->subject(kSubject) : std::nullopt;
        const std::optional<QString> cycle = subject ? demoCycle(*subject) : std::nullopt;
        if (cycle)
            linkCurriculum(db, cache, groupId, *subject, *cycle, activityIds);
        else
            plainCompetencies(cache, groupId, activityIds);

        // Attendance covers the last ten class days, or all of them when there are fewer.
        for (int d = std::max(0, dayCount - 10); d < dayCount; ++d) {
            for (int j = 0; j < kDemoStudentCount; ++j) {
                // About 5% absent, 3% late and the rest present.
                const double u = random.next();
                const AttendanceStatus status = u < 0.05   ? AttendanceStatus::absent
                                                : u < 0.08 ? AttendanceStatus::late
                                                           : AttendanceStatus::present;
                // The second draw happens only for an absence, so changing the absence threshold
                // also shifts the draws that follow.
                const bool justified = status == AttendanceStatus::absent && random.next() < 0.5;
                AttendanceRecordsCompanion record;
                record.studentId = students.at(j);
                record.groupId = groupId;
                record.day = days.at(d);
                record.status = status;
                record.justified = justified;
                insertCached(cache, record);
            }
        }

        // Reasons are split by the sign of their value; one worth 0 goes in neither list.
        QList<PointReason> positive;
        QList<PointReason> negative;
        for (const PointReason& reason : selectRows<PointReason>(db, QStringLiteral("WHERE archived = 0"))) {
            if (reason.value > 0)
                positive.append(reason);
            else if (reason.value < 0)
                negative.append(reason);
        }
        // Thirty events, about 70% of them positive. With no stored reason of the chosen sign, no
        // reason is drawn, and the event gets a built-in label, a value of 1 or -1 and no reason
        // id.
        for (int p = 0; p < 30; ++p) {
            const bool isPositive = random.next() < 0.7;
            const QList<PointReason>& reasons = isPositive ? positive : negative;
            std::optional<PointReason> reason;
            if (!reasons.isEmpty())
                reason = reasons.at(random.index(int(reasons.size())));
            const int student = random.index(kDemoStudentCount);
            PointEventsCompanion point;
            point.studentId = students.at(student);
            point.groupId = groupId;
            point.label =
                reason ? reason->label
                       : (isPositive ? QStringLiteral("Participa") : QStringLiteral("Distreu la classe"));
            point.value = reason ? reason->value : (isPositive ? 1 : -1);
            if (reason)
                point.reasonId = std::optional<qint64>(reason->id);
            // Points may fall on any of the class days, not just the ten that have attendance.
            point.day = days.at(random.index(dayCount));
            insertCached(cache, point);
        }
        return groupId;
    });
}

} // namespace brevalo
