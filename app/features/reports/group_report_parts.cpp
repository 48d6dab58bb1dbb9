/*
 * Builds two blocks of the group report page: a card of export buttons and a column of student
 * tiles. The buttons know nothing of exporting: a click runs the callback the owner supplied, and
 * the owner switches them all off and on together. The tiles are built once from a results
 * snapshot and don't follow later changes to it, apart from the photos, which have a follower of
 * their own. A click uses the ids stored in the tile's connection to open the student's page.
 */
#include "features/reports/group_report_parts.h"

#include "base/format.h"
#include "base/text.h"
#include "data/repositories/term_results.h"
#include "features/students/student_photo_follower.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/widgets/card.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// A full-width tonal button whose icon and label stand at its start rather than in its middle.
class StartAlignedButton : public QPushButton {
public:
    StartAlignedButton(const QString& text, const QString& symbol, QWidget* parent)
        : QPushButton(text, parent), m_symbol(symbol) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setButtonKind(this, ButtonKind::tonal);
        setFont(currentTheme().text.buttonLabel);
    }

    // Adds up what paintEvent lays out from left to right: 16 margin, 20 icon, 12 gap, the text,
    // 16 margin. A text 100 pixels wide asks for 164 by 48.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(16 + 20 + 12 + metrics.horizontalAdvance(text()) + 16, 48);
    }

protected:
    // The style draws only the button's background and states, since text and icon are emptied
    // from the option first; otherwise it would put the label in the middle as well. Icon and
    // label are then painted on top by hand.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);
        const ColorScheme& s = currentTheme().scheme;
        const QColor ink = isEnabled() ? s.onSecondaryContainer : withAlpha(s.onSurface, 0.38);
        const QRect icon(16, (height() - 20) / 2, 20, 20);
        paintSymbol(&painter, m_symbol, icon, ink);
        painter.setPen(ink);
        painter.setFont(font());
        // QRect::right() is the last pixel inside, here 16 + 20 - 1 = 35, so the text starts at
        // 47. At the hinted width the label fits; in a narrower button it ends in an ellipsis.
        const QRect textArea = rect().adjusted(icon.right() + 12, 0, -16, 0);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textArea.width()));
    }

private:
    QString m_symbol;
};

} // namespace

ExportCard::ExportCard(bool exporting, Actions actions, QWidget* parent)
    : ReportSectionCard(QStringLiteral("share"), QStringLiteral("Exporta i desa"), nullptr,
                        QMargins(16, 16, 16, 16), parent) {
    setObjectName(QStringLiteral("export-card"));
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto add = [&](const QString& label, const QString& symbol, const QString& name,
                   std::function<void(QWidget*)> run) {
        auto* button = new StartAlignedButton(label, symbol, column);
        button->setObjectName(name);
        // The button is passed to its own action so that the export can be tied to the widget that
        // was clicked.
        connect(button, &QPushButton::clicked, button, [button, run = std::move(run)] { run(button); });
        layout->addWidget(button);
        m_buttons.append(button);
    };
    // Each lambda copies its callback, because `actions` ends with the constructor while the
    // buttons go on being clicked.
    add(QStringLiteral("PDF de tots els alumnes"), QStringLiteral("picture_as_pdf"),
        QStringLiteral("export-pdf"), [a = actions.groupPdf](QWidget*) { a(); });
    add(QStringLiteral("Exporta a Excel"), QStringLiteral("table_chart"), QStringLiteral("export-excel"),
        [a = actions.exportGrades](QWidget* b) { a(b, ExportFormat::excel); });
    add(QStringLiteral("Exporta a CSV"), QStringLiteral("description"), QStringLiteral("export-csv"),
        [a = actions.exportGrades](QWidget* b) { a(b, ExportFormat::csv); });
    add(QStringLiteral("Passa a esfer@"), QStringLiteral("content_paste"), QStringLiteral("export-esfera"),
        [a = actions.esfera](QWidget*) { a(); });
    add(QStringLiteral("Informe per al professor nou"), QStringLiteral("badge"),
        QStringLiteral("export-handover"), [a = actions.handover](QWidget*) { a(); });
    contentLayout()->addWidget(column);
    // Comes last, as it reaches just the buttons already in m_buttons.
    setExporting(exporting);
}

void ExportCard::setExporting(bool exporting) {
    for (QPushButton* button : m_buttons)
        button->setEnabled(!exporting);
}

QString studentTileSubtitle(std::optional<double> attendanceRate, int netPoints) {
    // QString::number writes the minus sign but no plus: 3 gives "+3", 0 gives "0" and -2 gives
    // "-2".
    const QString points =
        netPoints >= 1 ? QStringLiteral("+") + QString::number(netPoints) : QString::number(netPoints);
    return QStringLiteral("Assistència ") + formatPercent(attendanceRate) + QStringLiteral(" · Punts ") +
           points;
}

namespace {

QString tileTitle(const Student& student) {
    const QString first = student.firstName.trimmed();
    const QString last = student.lastName.trimmed();
    return last.isEmpty() ? first : last + QStringLiteral(", ") + first;
}

} // namespace

QWidget* studentTiles(AppScope& scope, const GroupTermResults& results, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("student-tiles"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Counts the full student list, including those the loop below leaves without a tile.
    auto* heading = textLabel(catalan().studentsCount(int(results.students.size())),
                              {.style = &TextStyles::titleSmall, .wrap = false}, column,
                              QStringLiteral("student-tiles-heading"));
    heading->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(heading);
    const GradeScale scale = results.scale();
    const qint64 groupId = results.group.id;
    for (const Student& student : results.students) {
        const StudentTermData* data = results.byStudent.find(student.id);
        if (data == nullptr)
            continue;
        auto* tile =
            new ListTile(tileTitle(student),
                         studentTileSubtitle(data->attendance.attendanceRate(), data->netPoints), column);
        tile->setObjectName(QStringLiteral("student-tile-%1").arg(student.id));
        auto* avatar = new StudentAvatar(student.id, student.firstName, student.lastName, 22, tile);
        followStudentPhoto(scope, student.id, avatar);
        tile->setLeading(avatar);
        // Without evidence there is no badge at all.
        if (data->hasEvidence()) {
            const std::optional<double> final = data->finalScore();
            // A score counts as incomplete when part of the weight has not been evaluated: 60 of
            // 100 does, 100 of 100 does not, and neither does a missing score.
            const bool incomplete =
                final.has_value() && data->result.evaluatedWeight < data->result.totalWeight;
            tile->setTrailing(new ScoreBadge(final, scale, incomplete, true, false, tile));
        }
        tile->setClickable(true);
        // The click comes long after this function returns, so the connection copies the ids and
        // keeps no reference to `student` or `results`.
        const qint64 studentId = student.id;
        QObject::connect(tile, &ListTile::clicked, tile, [tile, groupId, studentId] {
            runDetached(pushShowingSnack(tile, location::student(groupId, studentId)));
        });
        layout->addWidget(tile);
    }
    return column;
}

} // namespace brevalo
