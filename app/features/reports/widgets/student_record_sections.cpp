// The attendance and class-points cards of the student page, over the student's own records.

#include "base/format.h"
#include "data/app_database.h"
#include "data/reports/report_data.h"
#include "data/repositories/points_repository.h"
#include "domain/day_format.h"
#include "domain/report/report_labels.h"
#include "features/reports/widgets/report_widgets.h"
#include "features/reports/widgets/student_section_parts.h"
#include "features/reports/widgets/student_sections.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/legible_color.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/screen_parts.h"

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Used both for cutting the list and for deciding on the button, so they agree: five rows show no
// button, six show five and the button.
constexpr int kFirstRows = 5;

QLabel* listHeading(const QString& text, QWidget* parent) {
    return textLabel(text, {.style = &TextStyles::titleSmall}, parent);
}

// The rows a long list shows: the first ones until it is expanded.
template <class T> QList<T> shownRows(const QList<T>& rows, bool expanded) {
    // mid() stops at the end of the list, so a list shorter than the limit comes back whole.
    return expanded ? rows : rows.mid(0, kFirstRows);
}

// The points of one event in a tinted circle.
class PointBadge : public QWidget {
public:
    PointBadge(qint64 value, QWidget* parent) : QWidget(parent), m_value(value) {
        setObjectName(QStringLiteral("report-point-badge"));
        setFixedSize(36, 36);
        // The number is painted, not held in a label, so a screen reader would find nothing
        // without this name.
        setAccessibleName(formatPoints(value));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Zero counts as positive and is green. The colour is worked out at each paint, so a
        // repaint after a theme change picks up the new one with no callback.
        const QColor ink = legibleColor(m_value < 0 ? kReportRed : kReportGreen);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The circle uses the ink of the number at a low opacity, so both stay in the same hue.
        painter.setBrush(withAlpha(ink, 0.15));
        painter.drawEllipse(QRectF(rect()));
        QFont font = currentTheme().text.labelLarge;
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, formatPoints(m_value));
    }

private:
    qint64 m_value;
};

} // namespace

// ---- attendance ----------------------------------------------------------------------------------

AttendanceCard::AttendanceCard(AppScope& scope, QWidget* parent) : StudentSection(parent), m_scope(scope) {
    setObjectName(QStringLiteral("attendance-card"));
    auto* holder = new QWidget();
    setFrame(new ReportSectionCard(QStringLiteral("how_to_reg"), QStringLiteral("Assistència"), holder,
                                   QMargins(16, 16, 16, 12), this),
             holder);
}

QWidget* AttendanceCard::build() {
    // The watch starts with the first build, where the student id is read from data(). Later
    // builds reuse it, and since the connection is made in the same branch, rebuilding does not
    // add further connections that would each rebuild again.
    if (!m_records) {
        m_records = m_scope.watch<StudentAttendanceRecordsValue>(data().student.id);
        connect(m_records.get(), &LiveBase::changed, this, [this] { rebuild(); });
    }
    const GroupTermResults& r = results();
    const AttendanceSummary& summary = data().attendance;
    // Presences, absence marks and late arrivals all at zero mean that no list was taken in the
    // term, which is told apart from a term with lists but no incidents.
    if (summary.present + summary.absentMarks + summary.late == 0)
        return new ReportMutedText(QStringLiteral("Aquest trimestre encara no s'ha passat llista"));
    const AppLocalizations& l10n = catalan();
    // The records count as an empty list until they have a value. The figures come from the term
    // summary and do not depend on them; the incident list does, and is built again when the
    // records change.
    const QList<AttendanceRecord> records = m_records->valueOr({});
    const QList<AttendanceRecord> incidents = termIncidents(records, r.term);
    // Looks at all records of the student, not only at this term's incidents: one record of
    // another session is enough for every tile to name morning or afternoon.
    const bool twoLists = std::any_of(records.cbegin(), records.cend(),
                                      [](const AttendanceRecord& a) { return a.session != 0; });

    QVBoxLayout* rows = nullptr;
    QWidget* column = sectionColumn(nullptr, 8, &rows);
    QString absenceDetail;
    // The detail appears only under a figure above zero. The split of the absences is optional and
    // may be left out, while the justified days are stated in any case, each on its own line.
    if (summary.absentDays > 0) {
        QStringList lines;
        if (const std::optional<QString> split = absenceSplitText(l10n, summary))
            lines << *split;
        lines << l10n.reportsJustifiedAbsences(summary.justifiedAbsentDays);
        absenceDetail = lines.join(QLatin1Char('\n'));
    }
    // The stats are created without a parent and handed to statRow. The second figure counts days,
    // not single marks, so it can differ from the number of rows listed below.
    rows->addWidget(
        statRow({new ReportStat(QString::number(summary.present), QStringLiteral("Presències"), kReportGreen),
                 new ReportStat(QString::number(summary.absentDays), QStringLiteral("Faltes"), kReportRed,
                                absenceDetail),
                 new ReportStat(QString::number(summary.late), QStringLiteral("Retards"), kReportAmber),
                 new ReportStat(formatPercent(summary.attendanceRate()), QStringLiteral("Assistència"))},
                column));
    rows->addSpacing(8);
    rows->addWidget(listHeading(QStringLiteral("Faltes i retards del trimestre"), column));
    if (incidents.isEmpty())
        rows->addWidget(new ReportMutedText(QStringLiteral("Cap falta ni retard aquest trimestre"), column));
    QVBoxLayout* tiles = nullptr;
    rows->addWidget(sectionColumn(column, 0, &tiles));
    for (const AttendanceRecord& record : shownRows(incidents, m_expanded))
        tiles->addWidget(incidentTile(record, twoLists, column));
    if (incidents.size() > kFirstRows) {
        // The open state is kept in the card, not in the button, because a rebuild makes a new
        // button. It therefore also survives a rebuild caused by changed records.
        auto* more = new ReportShowMoreButton(m_expanded, int(incidents.size()), [this] {
            m_expanded = !m_expanded;
            rebuild();
        });
        more->setObjectName(QStringLiteral("attendance-show-more"));
        rows->addWidget(more, 0, Qt::AlignLeft);
    }
    return column;
}

QWidget* AttendanceCard::incidentTile(const AttendanceRecord& record, bool twoLists, QWidget* parent) {
    // Whatever is not an absence is titled as a late arrival, so only records that termIncidents
    // let through belong here.
    const bool absent = record.status == AttendanceStatus::absent;
    QString title = absent
                        ? (record.justified ? QStringLiteral("Falta justificada") : QStringLiteral("Falta"))
                        : (record.justified ? QStringLiteral("Retard justificat") : QStringLiteral("Retard"));
    // The half of the day is named only when the student has both kinds of list; with a single
    // list it would add nothing.
    if (twoLists)
        title = catalan().attendanceRelativeDay(title, record.session != 0 ? QStringLiteral("Tarda")
                                                                           : QStringLiteral("Matí"));
    QString subtitle = formatDayWithWeekday(record.day);
    // A note of blanks alone is treated as none, so the subtitle does not end in a dangling
    // separator.
    if (const QString note = record.note.trimmed(); !note.isEmpty())
        subtitle += QStringLiteral(" · ") + note;
    auto* tile = sectionTile(title, subtitle, parent);
    tile->setObjectName(QStringLiteral("report-incident-%1").arg(record.id));
    const QColor base = absent ? kReportRed : kReportAmber;
    // The base colour is captured and made legible when the function is called, so the icon can be
    // recoloured for another theme.
    tile->setLeading(symbolLabel(
        absent ? QStringLiteral("event_busy") : QStringLiteral("schedule"),
        [base] { return legibleColor(base); }, 24, nullptr));
    return tile;
}

// ---- class points --------------------------------------------------------------------------------

PointsCard::PointsCard(AppScope& scope, QWidget* parent) : StudentSection(parent), m_scope(scope) {
    setObjectName(QStringLiteral("points-card"));
    auto* holder = new QWidget();
    setFrame(new ReportSectionCard(QStringLiteral("thumbs_up_down"), QStringLiteral("Punts de classe"),
                                   holder, QMargins(16, 16, 16, 12), this),
             holder);
}

QWidget* PointsCard::build() {
    // As with the attendance records, watch and connection are made once, and each change of the
    // points builds the card again.
    if (!m_events) {
        m_events = m_scope.watch<StudentPointEventsValue>(data().student.id);
        connect(m_events.get(), &LiveBase::changed, this, [this] { rebuild(); });
    }
    const StudentTermData& d = data();
    const QList<PointEvent> events = termPointEvents(m_events->valueOr({}), results().term);
    // Positive and negative points are tested separately, since +3 and -3 have a net of 0 and are
    // still worth showing. Totals without events still get their figures.
    if (events.isEmpty() && d.positivePoints == 0 && d.negativePoints == 0)
        return new ReportMutedText(QStringLiteral("Aquest trimestre encara no té punts"));
    QVBoxLayout* rows = nullptr;
    QWidget* column = sectionColumn(nullptr, 8, &rows);
    // The negative points are negated for display: a total of 4 is formatted as -4.
    rows->addWidget(
        statRow({new ReportStat(formatPoints(d.positivePoints), QStringLiteral("Positius"), kReportGreen),
                 new ReportStat(formatPoints(-d.negativePoints), QStringLiteral("Negatius"), kReportRed),
                 new ReportStat(formatPoints(d.netPoints), QStringLiteral("Total"))},
                column));
    // With totals but no events the card ends after the figures, without a heading over an empty
    // list.
    if (events.isEmpty())
        return column;
    rows->addSpacing(8);
    rows->addWidget(listHeading(QStringLiteral("Últims punts"), column));
    QVBoxLayout* tiles = nullptr;
    rows->addWidget(sectionColumn(column, 0, &tiles));
    for (const PointEvent& event : shownRows(events, m_expanded))
        tiles->addWidget(pointTile(event, column));
    if (events.size() > kFirstRows) {
        auto* more = new ReportShowMoreButton(m_expanded, int(events.size()), [this] {
            m_expanded = !m_expanded;
            rebuild();
        });
        more->setObjectName(QStringLiteral("points-show-more"));
        rows->addWidget(more, 0, Qt::AlignLeft);
    }
    return column;
}

QWidget* PointsCard::pointTile(const PointEvent& event, QWidget* parent) {
    auto* tile = sectionTile(event.label, formatDayWithWeekday(event.day), parent);
    tile->setObjectName(QStringLiteral("report-point-%1").arg(event.id));
    tile->setLeading(new PointBadge(event.value, nullptr));
    QToolButton* remove = appBarAction(QStringLiteral("delete_outline"), QStringLiteral("Esborra el punt"),
                                       QStringLiteral("report-point-delete-%1").arg(event.id), nullptr);
    tile->setTrailing(remove);
    // The event is captured by value, as the list it came from is local to build().
    connect(remove, &QToolButton::clicked, this, [this, event] { runDetached(deletePoint(event)); });
    return tile;
}

// Deletes one point and then offers the undo. The event is taken by value so that the coroutine
// owns its copy: the deletion changes the watched points, the card is rebuilt, and the tile whose
// handler held the event goes away while this is still running.
QCoro::Task<void> PointsCard::deletePoint(PointEvent event) {
    const AppLocalizations& l10n = catalan();
    // Looked up before the first wait, because the card may be gone afterwards. From there on only
    // locals are used, never members; the QPointer turns null if the messenger itself goes.
    const QPointer<SnackMessenger> messenger = SnackMessenger::of(this);
    // The scope, not its database: a recovery may have replaced the database by the time of the undo.
    AppScope* scope = &m_scope;
    const qint64 id = event.id;
    // The action is kept in a local until the wait below is over: a coroutine lambda reads its
    // captures from the lambda object, which must still exist when it resumes.
    const AsyncAction remove = [scope, id]() -> QCoro::Task<void> {
        auto work = scope->database().transaction([id](Db& db) { PointsRepository::deletePoint(db, id); });
        co_await work;
    };
    auto trying = tryOn(messenger, l10n, remove);
    const bool deleted = co_await trying;
    // With no messenger left there is nowhere to offer the undo, so the deletion simply stands.
    // After a failed deletion there is nothing to undo.
    if (!deleted || !messenger)
        co_return;
    // A student gone meanwhile gets nothing back: the undo says so instead of seeming done.
    const UndoWithMessage undo = [scope, event]() -> QCoro::Task<std::optional<QString>> {
        auto work = reportQueries(*scope).restorePoint(event);
        if (co_await work)
            co_return std::nullopt;
        co_return catalan().commonUndoFailed(QStringLiteral("l'alumne ja no és en aquest grup"));
    };
    showSnackOn(messenger, l10n.reportsPointDeleted(event.label), undoActionOn(messenger, l10n, undo));
}

} // namespace brevalo
