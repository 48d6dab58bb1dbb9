/*
 * Builds report data by fixed formulas, so repeated runs give the same content and sizes. The full
 * report is the base: the short one is made from it by removing or replacing parts, and the group
 * repeats it under different names, with a generated photo for some. Totals and averages are set
 * directly and not worked out from the rows, so changing a row does not update them. The functions
 * are inline, which lets several test programs or sources include this header.
 */
#pragma once

// A realistic group's student reports, for the PDF tests and the benchmark.

#include "domain/report/student_report.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace brevalo::test {

// Draws a portrait in the proportion 4 to 5 and returns it as JPEG bytes; the default size gives
// 480 by 600 pixels. The lighter ellipse keeps the picture from being one flat colour.
inline QByteArray jpegPhoto(QColor colour, int size = 480) {
    QImage image(size, size * 5 / 4, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(colour.lighter(160));
    p.drawEllipse(QRect(size / 4, size / 5, size / 2, size / 2));
    // Painting has to be finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.write(image);
    return bytes;
}

// Month and day are padded to two digits, so (9, 3) gives "2025-09-03" and the keys sort by date
// as plain text. The numbers are not checked, so callers must keep them in range.
inline QString dayKey(int month, int day) {
    return QStringLiteral("2025-%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

// One report with everything: blocks (one of daily points), numeric and rubric activities, an
// activity without a mark, attendance with justified absences, points, competencies with
// criteria, an evolution and a comment. `activities` decides how long it gets.
inline StudentReportData fullReport(const QString& first, const QString& last, int activities,
                                    std::optional<QByteArray> photo) {
    StudentReportData r;
    r.schoolName = QStringLiteral("Institut Pompeu Fabra");
    r.teacherName = QStringLiteral("Marta Soler i Vilà");
    r.groupName = QStringLiteral("3r ESO A");
    r.groupSubject = QStringLiteral("Matemàtiques");
    r.termName = QStringLiteral("1r trimestre");
    r.generatedDay = QStringLiteral("2025-12-15");
    r.firstName = first;
    r.lastName = last;
    r.photo = std::move(photo);
    r.scale = GradeScale::catalan;
    r.finalScore = 7.46;
    r.isPartial = true;
    // The weights 40, 12.5, 20 and 27.5 add up to 100, with decimals in two of them. The last
    // block has no average, so a block still waiting for marks is covered too.
    r.blocks = {
        {QStringLiteral("Exàmens"), 40, 6.8, CategoryKind::standard},
        {QStringLiteral("Treballs i projectes"), 12.5, 8.25, CategoryKind::standard},
        {QStringLiteral("Punts diaris"), 20, 9.1, CategoryKind::dailyPoints},
        {QStringLiteral("Deures"), 27.5, std::nullopt, CategoryKind::standard},
    };
    // Scores run from 3.5 to 9.9. Days stay within 1 to 28, valid in any month, and each 28
    // activities move on a month from September to December: i = 28 falls on 2025-10-01. After 112
    // activities the dates start over.
    for (int i = 0; i < activities; ++i) {
        const bool rubric = i % 3 == 1;
        const double score = 3.5 + (i * 37 % 65) / 10.0;
        // Rubric marks are printed with one decimal throughout, other marks without needless
        // zeros: at i = 15 the score is 7.0 and the text "7/10". The decimal point becomes a comma
        // in both, while the numeric score is kept beside the text.
        ReportActivityRow a{
            dayKey(9 + (i / 28) % 4, 1 + i % 28),
            i % 2 ? QStringLiteral("Exàmens") : QStringLiteral("Deures"),
            QStringLiteral("Activitat %1: %2")
                .arg(i + 1)
                .arg(rubric ? QStringLiteral("rúbrica d'expressió oral")
                            : QStringLiteral("problemes de fraccions")),
            rubric ? QStringLiteral("%1/10").arg(QString::number(score, 'f', 1).replace('.', ','))
                   : QStringLiteral("%1/10").arg(QString::number(score).replace('.', ',')),
            score};
        r.activities << a;
    }
    // Without a mark: one left out, one counted as zero.
    r.activities << ReportActivityRow{dayKey(10, 2), QStringLiteral("Deures"),
                                      QStringLiteral("Fitxa sense lliurar"), QStringLiteral("\u2014"),
                                      std::nullopt}
                 << ReportActivityRow{dayKey(10, 3), QStringLiteral("Deures"),
                                      QStringLiteral("Dossier no presentat"), QStringLiteral("\u2014"), 0.0};
    r.attendance.present = 52;
    r.attendance.absentMarks = 3;
    r.attendance.absentDays = 3;
    r.attendance.justifiedAbsentDays = 1;
    r.attendance.late = 2;
    r.positivePoints = 5;
    r.negativePoints = 2;
    r.netPoints = 3;
    // Counts fall from 10 to 1, and rows 1, 4, 7 and 10 are negative, so both signs appear
    // throughout the list.
    for (int i = 0; i < 10; ++i)
        r.pointRows << ReportPointRow{QStringLiteral("Motiu %1 de punts").arg(i + 1), 10 - i, i % 3 ? 1 : -1};
    // One competency has a score and mixed criteria, one has no score at all, and the last has a
    // score but no criteria.
    r.competencies = {
        {QStringLiteral("CE1"),
         QStringLiteral("Interpretar i modelitzar situacions"),
         6.2,
         {{QStringLiteral("1.1"), QStringLiteral("Identifica les dades del problema"), 6.4},
          {QStringLiteral("1.2"), QStringLiteral("Tria una estratègia"), std::nullopt}}},
        {QStringLiteral("CE2"),
         QStringLiteral("Comunicar el raonament"),
         std::nullopt,
         {{QStringLiteral("2.1"), QStringLiteral("Explica el procés"), std::nullopt}}},
        {QStringLiteral("PI1"), QStringLiteral("Objectiu personal del pla de suport"), 4.3, {}},
    };
    // At most 14 points, five to a month on days 1, 6, 11, 16 and 21. The marks use the same
    // formula as the activities, so equal numbers have equal scores, although the dates differ.
    // The fourth point has no second value, which leaves a gap.
    for (int i = 0; i < std::min(activities, 14); ++i)
        r.evolution << EvolutionPoint{dayKey(9 + i / 5, 1 + 5 * (i % 5)),
                                      QStringLiteral("Activitat %1").arg(i + 1), 3.5 + (i * 37 % 65) / 10.0,
                                      i == 3 ? std::nullopt : std::optional<double>(6.1 + (i % 3) / 2.0)};
    r.comment = QStringLiteral("Bon trimestre. Ha millorat molt en el càlcul amb fraccions.\n"
                               "Cal que revisi els deures amb més constància.");
    return r;
}

// A short report: no blocks, no competencies, one evolution point, no comment.
inline StudentReportData shortReport(const QString& first, const QString& last,
                                     std::optional<QByteArray> photo) {
    // School, teacher, group and term stay as in the full report; what would make it long is
    // emptied below.
    StudentReportData r = fullReport(first, last, 1, std::move(photo));
    r.blocks.clear();
    r.competencies.clear();
    r.evolution = r.evolution.mid(0, 1);
    r.comment.clear();
    r.finalScore = std::nullopt;
    r.isPartial = false;
    // Replaces the whole list, including the two rows without a mark that the full report adds,
    // with a single unmarked activity.
    r.activities = {ReportActivityRow{dayKey(10, 2), QStringLiteral("Deures"), QStringLiteral("Sense nota"),
                                      QStringLiteral("\u2014"), std::nullopt}};
    r.attendance = AttendanceSummary{};
    r.positivePoints = 0;
    r.negativePoints = 0;
    r.netPoints = 0;
    // A row worth zero points, neither positive nor negative.
    r.pointRows = {ReportPointRow{QStringLiteral("Zero"), 1, 0}};
    return r;
}

// A group of `count` students, every other one with a photo.
inline QList<StudentReportData> groupReports(int count, int activities = 12) {
    static const char* firsts[] = {"Anna", "Pau", "Núria", "Jordi", "Laia", "Oriol", "Aina", "Marc"};
    static const char* lasts[] = {"Puig Ferrer", "Vidal", "Casals Roig", "Font",
                                  "Serra Pujol", "Mas",   "Riera",       "Coll"};
    QList<StudentReportData> reports;
    for (int i = 0; i < count; ++i) {
        // Declared inside the loop so that each student starts without a photo; the value is moved
        // away at the end of each pass.
        std::optional<QByteArray> photo;
        if (i % 2 == 0)
            photo = jpegPhoto(QColor::fromHsv((i * 47) % 360, 120, 200));
        // The last name shifts by one after each eight students, so Anna is first "Puig Ferrer"
        // and at i = 8 "Vidal". Full names are distinct for the first 64 students and then repeat.
        reports << fullReport(QString::fromUtf8(firsts[i % 8]), QString::fromUtf8(lasts[(i / 8 + i) % 8]),
                              activities, std::move(photo));
    }
    return reports;
}

} // namespace brevalo::test
