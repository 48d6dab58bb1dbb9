/*
 * Fills an empty group with the marks, points and attendance that the report and export tests
 * measure against. build() inserts in dependency order, because each row needs the ids of those
 * before it: group and term, students, blocks, rubric, activities, then marks, events and lists.
 * It returns the ids in a ReportTerm, which tests use to name a student or an activity. The small
 * insert helpers are public, so a test can add a row of its own after building. Expected figures
 * in several tests are worked out from these values, so changing one changes them too.
 */
#pragma once

// A realistic first term (the default one of 2024-25) of one group: numeric and rubric activities, NP and Ex,
// two lists a day, a daily-points block, accents, a name that starts with "=" and one with a ";".

#include "data/db.h"
#include "data/repositories/settings_repository.h"
#include "data/tables/table_ops.h"
#include "data/tables/tables.h"
#include "support/seed.h"

#include <QString>

#include <optional>

namespace brevalo::test {

struct ReportTerm {
    // All ids are 0 until build() fills them in, and build() itself relies on that to see whether
    // a term was found.
    qint64 group = 0, term = 0;
    qint64 abad = 0, mas = 0, puig = 0, zuloaga = 0; // student order
    qint64 proves = 0, treballs = 0, punts = 0;      // blocks
    qint64 examen = 0, projecte = 0, mural = 0;      // activities, in day order
    qint64 competency = 0;

    // The weight is a share in percent: the three blocks below add up to 100.
    static qint64 insertBlock(Db& db, qint64 group, qint64 term, const QString& name, double weight,
                              CategoryKind kind = CategoryKind::standard) {
        CategoriesCompanion c;
        c.groupId = group;
        c.termId = term;
        c.name = name;
        c.weight = weight;
        c.kind = kind;
        return insertInto(db, c);
    }
    static qint64 insertActivity(Db& db, qint64 block, const QString& name, const QString& day,
                                 double maxScore, std::optional<qint64> rubric = std::nullopt) {
        ActivitiesCompanion a;
        a.categoryId = block;
        a.name = name;
        a.day = day;
        a.maxScore = maxScore;
        // The type follows from the rubric, so an activity cannot end up as a rubric one without a
        // rubric or the other way round.
        a.type = rubric ? ActivityType::rubric : ActivityType::numeric;
        if (rubric)
            a.rubricId = *rubric;
        return insertInto(db, a);
    }
    static void grade(Db& db, qint64 activity, qint64 student, std::optional<double> score,
                      GradeStatus status = GradeStatus::normal) {
        GradesCompanion g;
        g.activityId = activity;
        g.studentId = student;
        // Without a score the field is left unassigned; a 0 here would be a real mark and pull the
        // averages down.
        if (score)
            g.score = *score;
        g.status = status;
        insertInto(db, g);
    }
    static void points(Db& db, qint64 group, qint64 student, qint64 value, const QString& label,
                       const QString& day) {
        PointEventsCompanion p;
        p.studentId = student;
        p.groupId = group;
        p.label = label;
        p.value = value;
        p.day = day;
        insertInto(db, p);
    }
    // session tells the lists of one day apart: 0 is the first and 1 the second. Two marks on the
    // same day and session would not describe a second list.
    static void mark(Db& db, qint64 group, qint64 student, AttendanceStatus status, const QString& day,
                     int session = 0, bool justified = false) {
        AttendanceRecordsCompanion a;
        a.studentId = student;
        a.groupId = group;
        a.day = day;
        a.session = session;
        a.status = status;
        a.justified = justified;
        insertInto(db, a);
    }

    // groupName allows more than one such group in the same database; they then share the term,
    // which is looked up before it is created.
    static ReportTerm build(Db& db, const QString& groupName = QStringLiteral("1r A")) {
        ReportTerm t;
        t.group = seed::group(db, groupName, {.subject = QStringLiteral("Matemàtiques")});
        const auto terms = SettingsRepository::getTerms(db);
        // Both name and start day have to match, since the events below are placed on the exact
        // limits of this term.
        for (const Term& term : terms)
            if (term.name == QStringLiteral("1r trimestre") && term.startDay == QStringLiteral("2024-09-01"))
                t.term = term.id;
        // Only a database without that term gets a new one, so there are never two first terms for
        // the same dates.
        if (t.term == 0)
            t.term = seed::term(db, QStringLiteral("1r trimestre"), QStringLiteral("2024-09-01"),
                                QStringLiteral("2024-12-23"));
        // The students are inserted out of surname order, so their ids do not follow the order
        // Abad, Mas, Puig, Zuloaga that the tests expect. A list sorted by id would fail.
        t.zuloaga = seed::student(db, t.group, QStringLiteral("Bea"), QStringLiteral("Zuloaga"));
        t.abad = seed::student(db, t.group, QStringLiteral("Àlex"), QStringLiteral("Abad"));
        t.puig = seed::student(db, t.group, QStringLiteral("Jan"), QStringLiteral("Puig; Vila"));
        t.mas = seed::student(db, t.group, QStringLiteral("=Carla"), QStringLiteral("Mas"));

        t.proves = insertBlock(db, t.group, t.term, QStringLiteral("Proves"), 60);
        t.treballs = insertBlock(db, t.group, t.term, QStringLiteral("Treballs"), 30);
        t.punts = insertBlock(db, t.group, t.term, QStringLiteral("Punts"), 10, CategoryKind::dailyPoints);

        RubricsCompanion r;
        r.name = QStringLiteral("Rúbrica del mural");
        const qint64 rubric = insertInto(db, r);
        // Captures the id of the rubric, which therefore has to be inserted before either lambda
        // runs. Both levels share one name and differ only in score and id.
        auto level = [&](double score) {
            RubricLevelsCompanion l;
            l.rubricId = rubric;
            l.name = QStringLiteral("Nivell");
            l.score = score;
            return insertInto(db, l);
        };
        // Equal weights make the result of the rubric the plain mean of its two levels.
        auto criterion = [&](const QString& name) {
            RubricCriteriaCompanion c;
            c.rubricId = rubric;
            c.name = name;
            c.weight = 1;
            return insertInto(db, c);
        };
        const qint64 good = level(7.5), best = level(10);
        const qint64 c1 = criterion(QStringLiteral("Contingut")),
                     c2 = criterion(QStringLiteral("Presentació"));

        // The maximum of 10 here and 20 for the next activity show whether marks are brought to
        // one scale before they are averaged: 15 of 20 has to count as 7.5.
        t.examen = insertActivity(db, t.proves, QStringLiteral("Examen"), QStringLiteral("2024-10-01"), 10);
        t.projecte =
            insertActivity(db, t.proves, QStringLiteral("Projecte"), QStringLiteral("2024-10-15"), 20);
        t.mural =
            insertActivity(db, t.treballs, QStringLiteral("Mural"), QStringLiteral("2024-11-05"), 10, rubric);

        grade(db, t.examen, t.abad, 7.25);
        grade(db, t.projecte, t.abad, 15);
        // One assessment for each criterion: (7.5 + 10) / 2 = 8.75. No grade row is added for this
        // activity, so the mark has to come from the rubric alone.
        for (auto [criterionId, levelId] : {std::pair{c1, good}, std::pair{c2, best}}) {
            RubricAssessmentsCompanion a;
            a.activityId = t.mural;
            a.studentId = t.abad;
            a.criterionId = criterionId;
            a.levelId = levelId;
            insertInto(db, a);
        }
        grade(db, t.examen, t.mas, 6, GradeStatus::notSubmitted); // the stored score does not count
        // Exempt leaves the activity out of the average, whereas not submitted above counts as 0;
        // the block of this student is therefore 0 and not empty.
        grade(db, t.projecte, t.mas, std::nullopt, GradeStatus::exempt);
        // Chosen next to a limit: with 5 in the points block the final is (60 * 4.95 + 10 * 5) /
        // 70 = 4.957, which passes only once it is rounded to 5.0.
        grade(db, t.examen, t.zuloaga, 4.95);

        // The first and the last event of this term fall on its first and last day, so a strict
        // comparison would lose them. The net of 1 + 1 - 1 = 1 lifts the points block from 5 to
        // 5.5.
        points(db, t.group, t.abad, 1, QStringLiteral("Participa"), QStringLiteral("2024-09-01"));
        // The spaces are part of the case: trimmed, this joins the row of the first event.
        points(db, t.group, t.abad, 1, QStringLiteral(" Participa "), QStringLiteral("2024-10-11"));
        points(db, t.group, t.abad, -1, QStringLiteral("Xerra"), QStringLiteral("2024-12-23"));
        points(db, t.group, t.abad, 2, QStringLiteral("Participa"),
               QStringLiteral("2025-01-10")); // next term
        // An event worth 0 exists but adds to neither side, so the points block stays at 5.
        points(db, t.group, t.zuloaga, 0, QStringLiteral("Avís"), QStringLiteral("2024-10-11"));

        // Two lists a day: Àlex misses the morning only, Carla the whole day.
        mark(db, t.group, t.abad, AttendanceStatus::absent, QStringLiteral("2024-10-02"), 0);
        mark(db, t.group, t.abad, AttendanceStatus::present, QStringLiteral("2024-10-02"), 1);
        // This day has a single list, so days with one and with two lists are mixed in the same
        // term. It brings the student to 2 of 3 marks attended.
        mark(db, t.group, t.abad, AttendanceStatus::present, QStringLiteral("2024-10-03"), 0);
        mark(db, t.group, t.mas, AttendanceStatus::absent, QStringLiteral("2024-10-02"), 0);
        mark(db, t.group, t.mas, AttendanceStatus::absent, QStringLiteral("2024-10-02"), 1);
        // The only justified mark. A late student was there, so it raises attendance to 1 of 3
        // while the two absences above make one full day.
        mark(db, t.group, t.mas, AttendanceStatus::late, QStringLiteral("2024-10-04"), 0, true);
        // Puig gets no marks, no points and no attendance anywhere in here: the student for whom
        // everything has to stay blank.
        mark(db, t.group, t.zuloaga, AttendanceStatus::present, QStringLiteral("2024-10-02"), 0);

        CompetenciesCompanion c;
        c.groupId = t.group;
        c.code = QStringLiteral("C1");
        c.description = QStringLiteral("Interpretar i produir textos orals de la vida quotidiana");
        // The criterion below needs this id. No activity is linked to either of them, so they
        // appear in reports without a score.
        t.competency = insertInto(db, c);
        EvaluationCriteriaCompanion e;
        e.competencyId = t.competency;
        e.code = QStringLiteral("1.1");
        e.description = QStringLiteral("Escolta activa");
        insertInto(db, e);
        return t;
    }
};

} // namespace brevalo::test
