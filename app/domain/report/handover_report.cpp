/*
 * Condenses a group's handover data into totals, means and level shares, and prepares short texts
 * for the printed report. summarizeHandover walks the students once, collecting the values that
 * exist, and derives means and percentages after the loop, since these need the complete lists and
 * counts. shortCompetencyLabel relies on the two text helpers to keep a shortened phrase from
 * ending on a link word or stray punctuation.
 */
#include "domain/report/handover_report.h"

#include "base/format.h"
#include "base/text.h"
#include "domain/report/student_report.h"
#include "domain/school_year.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace brevalo {

namespace {

bool isClosingPunctuation(QChar c) {
    return c == u'.' || c == u';' || c == u':' || c == u',';
}

QString withoutTrailingPunctuation(QString text) {
    while (!text.isEmpty() && isClosingPunctuation(text.back()))
        text.chop(1);
    return text;
}

bool isWeakEnding(const QString& word) {
    static const QSet<QString> kLinkWords = {
        QStringLiteral("a"),   QStringLiteral("al"),  QStringLiteral("als"), QStringLiteral("amb"),
        QStringLiteral("com"), QStringLiteral("de"),  QStringLiteral("del"), QStringLiteral("dels"),
        QStringLiteral("el"),  QStringLiteral("els"), QStringLiteral("en"),  QStringLiteral("entre"),
        QStringLiteral("i"),   QStringLiteral("la"),  QStringLiteral("les"), QStringLiteral("o"),
        QStringLiteral("per"), QStringLiteral("que"), QStringLiteral("un"),  QStringLiteral("una"),
        QStringLiteral("uns"), QStringLiteral("unes")};
    // 0x2019 is the typographic apostrophe, so an elided article such as "l’" is weak as well; a
    // straight apostrophe is not matched.
    return kLinkWords.contains(foldText(word)) || word.endsWith(QChar(0x2019));
}

} // namespace

QString HandoverReportData::schoolYear() const {
    return courseLabel(course);
}

HandoverSummary summarizeHandover(const HandoverReportData& report) {
    HandoverSummary s;
    s.studentCount = int(report.students.size());
    s.levels = levelsForScale(report.scale);
    // Runs parallel to levels: the same index names a level and its count, and later its
    // percentage.
    s.levelCounts = QList<int>(s.levels.size(), 0);
    QList<double> finals;
    QList<double> rates;
    QList<QList<double>> perTerm(report.terms.size());
    for (const HandoverStudent& st : report.students) {
        if (st.finalScore) {
            finals.append(*st.finalScore);
            const QualitativeLevel level = qualitativeLevel(report.scale, *st.finalScore);
            // na and ins are the lowest levels of the two scales, so one test serves either scale.
            if (level == QualitativeLevel::na || level == QualitativeLevel::ins)
                ++s.failing;
            const auto at = s.levels.indexOf(level);
            if (at >= 0)
                ++s.levelCounts[at];
        } else {
            ++s.ungraded;
        }
        // Both lengths bound the loop: a student with fewer term finals adds to the terms there
        // are, and finals beyond the report's terms are ignored.
        for (qsizetype i = 0; i < perTerm.size() && i < st.termFinals.size(); ++i)
            if (st.termFinals[i])
                perTerm[i].append(*st.termFinals[i]);
        s.absences += st.absences;
        s.lates += st.lates;
        if (st.attendanceRate)
            rates.append(*st.attendanceRate);
        s.positivePoints += st.positivePoints;
        s.negativePoints += st.negativePoints;
    }
    s.meanFinal = plainMean(finals);
    s.meanAttendance = plainMean(rates);
    for (const auto& values : perTerm)
        s.termAverages.append(plainMean(values));
    // Ungraded students never enter levelCounts, so the shares are of graded students: 4 and 4
    // among ten students with two ungraded give 50 and 50.
    s.levelPercents = handoverPercentages(s.levelCounts);
    return s;
}

// Each share is rounded down and the points still missing from 100 go to the largest fractions.
// Counts 2 and 1 start as 66 and 33, and the spare point makes the first 67.
QList<int> handoverPercentages(const QList<int>& counts) {
    QList<int> out(counts.size(), 0);
    long long total = 0;
    for (int c : counts)
        total += c;
    // Returns the zeros before the division below, which needs a total other than 0.
    if (total == 0)
        return out;
    QList<double> fraction(counts.size());
    int remaining = 100;
    for (qsizetype i = 0; i < counts.size(); ++i) {
        const double exact = double(counts[i]) * 100.0 / double(total);
        out[i] = int(std::floor(exact));
        fraction[i] = exact - out[i];
        remaining -= out[i];
    }
    QList<qsizetype> order(counts.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Equal fractions are settled by the larger count, then by position, so the result is
    // repeatable: 1, 1, 1 gives 34, 33, 33.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (fraction[a] != fraction[b])
            return fraction[a] > fraction[b];
        if (counts[a] != counts[b])
            return counts[a] > counts[b];
        return a < b;
    });
    for (qsizetype i : order) {
        if (remaining <= 0)
            break;
        ++out[i];
        --remaining;
    }
    return out;
}

QString shortCompetencyLabel(const QString& description) {
    constexpr qsizetype kMax = 40;
    // Stripped before measuring, so 40 characters and a full stop still fit uncut. simplified()
    // also leaves single spaces, so the split below yields no empty words.
    const QString tidy = withoutTrailingPunctuation(description.simplified());
    if (tidy.size() <= kMax)
        return tidy;
    const QStringList words = tidy.split(u' ');
    QStringList taken;
    qsizetype length = 1; // the ellipsis
    for (const QString& word : words) {
        // The extra 1 is the space before every word but the first; with the ellipsis counted from
        // the start, the joined text cannot pass kMax.
        const qsizetype next = length + word.size() + (taken.isEmpty() ? 0 : 1);
        if (next > kMax)
            break;
        taken.append(word);
        length = next;
    }
    // Stops at one word so that something remains. "Resoldre problemes, i" loses its "i" here and
    // its comma below, ending as "Resoldre problemes…".
    while (taken.size() > 1 && isWeakEnding(taken.back()))
        taken.removeLast();
    // Happens when the first word alone is longer than 39 characters; it is then cut inside the
    // word.
    if (taken.isEmpty())
        return tidy.left(kMax - 1) + QChar(0x2026);
    return withoutTrailingPunctuation(taken.join(u' ')) + QChar(0x2026);
}

QString formatHandoverPoints(int points) {
    if (points > 0)
        return QLatin1Char('+') + QString::number(points);
    // Widened before negating because the lowest int has no positive counterpart in int. 0x2212 is
    // the true minus sign, not a hyphen.
    if (points < 0)
        return QChar(0x2212) + QString::number(-qint64(points));
    return QStringLiteral("0");
}

// Gathers the texts as they are, with empty and repeated ones kept. A new free-text field has to
// be added here too, or the font choice will not take its characters into account.
QStringList handoverTexts(const HandoverReportData& report) {
    QStringList out{report.schoolName, report.teacherName, report.groupName, report.subject,
                    report.groupNote};
    out += report.terms;
    for (const HandoverStudent& st : report.students) {
        out << st.firstName << st.lastName << st.note;
        for (const HandoverWeakPoint& w : st.weakPoints)
            out << w.code << w.label;
    }
    return out;
}

} // namespace brevalo
