/*
 * Lays out the cards about one student in one column or two, depending on the width. The
 * constructor makes most cards hidden, and setInput() fills them, adds the comment card on its
 * first call and has arrange() place them. A resize also goes through arrange(), which moves cards
 * only when the number of columns changes. The column layouts hold the visual order, and
 * fixTabOrder() reads it back from them after a placement or after a card has rebuilt its
 * contents.
 */
#include "features/reports/student_detail_body.h"

#include "data/reports/report_data.h"
#include "features/reports/widgets/report_comment_field.h"
#include "features/reports/widgets/report_widgets.h"
#include "ui/widgets/evolution_chart.h"
#include "ui/widgets/screen_parts.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr int kCardGap = 12;
constexpr int kColumnGap = 16;
constexpr int kMaxWidth = 1200;
constexpr int kFloatingButtonRoom = 96;

QVBoxLayout* cardColumn(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCardGap);
    return layout;
}

} // namespace

StudentDetailBody::StudentDetailBody(AppScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("student-detail-body"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn page =
        scrollColumn({.maxWidth = kMaxWidth, .margins = QMargins(16, 16, 16, kFloatingButtonRoom)}, this,
                     QStringLiteral("student-detail-scroll"));
    // A click on the page's background takes the focus from the comment field, which then saves.
    page.scroll->widget()->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(page.scroll);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kColumnGap);
    m_left = new QWidget(page.column);
    m_right = new QWidget(page.column);
    m_leftLayout = cardColumn(m_left);
    m_rightLayout = cardColumn(m_right);
    // Equal stretch gives both columns the same width, and the top alignment keeps the shorter one
    // from being centred against the taller.
    row->addWidget(m_left, 1, Qt::AlignTop);
    row->addWidget(m_right, 1, Qt::AlignTop);
    page.layout->addLayout(row);
    page.layout->addStretch(1);

    m_header = new StudentHeaderCard(scope, m_left);
    m_termGrade = new TermGradeCard(scope, m_left);
    m_blocks = new BlocksCard(m_left);
    m_competencies = new CompetenciesCard(m_left);
    m_attendance = new AttendanceCard(scope, m_left);
    m_points = new PointsCard(scope, m_left);
    auto* chartHolder = new QWidget();
    m_evolutionLayout = new QVBoxLayout(chartHolder);
    m_evolutionLayout->setContentsMargins(0, 0, 0, 0);
    m_evolution = new ReportSectionCard(QStringLiteral("show_chart"), QStringLiteral("Evolució"), chartHolder,
                                        QMargins(16, 16, 16, 16), m_left);
    m_evolution->setObjectName(QStringLiteral("evolution-card"));
    // Until arrange() gives them a place in a layout, visible cards would lie on top of each other
    // in the corner of the column.
    for (QWidget* card : std::initializer_list<QWidget*>{m_header, m_termGrade, m_blocks, m_competencies,
                                                         m_attendance, m_points, m_evolution})
        card->hide();
    for (StudentSection* card : std::initializer_list<StudentSection*>{
             m_header, m_termGrade, m_blocks, m_competencies, m_attendance, m_points})
        connect(card, &StudentSection::rebuilt, this, &StudentDetailBody::fixTabOrder);
}

namespace {

// The controls under `root` that Tab reaches, parents before children, siblings in the order made.
void collectTabStops(QWidget* root, QList<QWidget*>& stops) {
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A child that is a window of its own, such as a dialog, has a separate Tab chain.
        if (!widget || widget->isWindow())
            continue;
        if (widget->focusPolicy() & Qt::TabFocus)
            stops << widget;
        collectTabStops(widget, stops);
    }
}

} // namespace

void StudentDetailBody::fixTabOrder() {
    QList<QWidget*> stops;
    for (QWidget* card : shownCards())
        collectTabStops(card, stops);
    if (m_focusAfter)
        stops << m_focusAfter;
    // Links the stops pairwise: A, B, C becomes A to B, then B to C. The order of the list is
    // therefore the order of Tab, with m_focusAfter last when it is set.
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void StudentDetailBody::setCommentPair(qint64 studentId, qint64 termId) {
    // Before the first setInput() there is no comment field, and the call does nothing.
    if (m_comment)
        m_comment->setPair(studentId, termId);
}

void StudentDetailBody::setInput(std::shared_ptr<const GroupTermResults> results, qint64 studentId) {
    const StudentSectionInput input{std::move(results), studentId};
    for (StudentSection* card :
         std::initializer_list<StudentSection*>{m_header, m_termGrade, m_blocks, m_attendance, m_points})
        card->setInput(input);
    // `results` has been moved from by now, so everything below reads through `input`.
    const GroupTermResults& r = input.r();
    // The student's personal competencies are enough to show the card, even when the results list
    // none.
    m_showCompetencies = !r.competencies.isEmpty() || !input.data().personalCompetencies.isEmpty();
    if (m_showCompetencies)
        m_competencies->setInput(input);
    showEvolution(studentEvolution(r, studentId));
    if (!m_comment) {
        m_comment = new ReportCommentField(m_scope, studentId, r.term.id);
        m_commentCard = new ReportSectionCard(QStringLiteral("sticky_note_2"),
                                              QStringLiteral("Comentari per a l'informe"), m_comment,
                                              QMargins(16, 16, 16, 16), m_left);
        m_commentCard->setObjectName(QStringLiteral("comment-card"));
    } else {
        m_comment->setPair(studentId, r.term.id);
    }
    // Forced, because a card may have come or gone while the width stayed the same.
    arrange(true);
}

void StudentDetailBody::showEvolution(const QList<EvolutionPoint>& points) {
    // An evolution needs at least two points; with one, the whole card is left out. The old chart
    // and its points are kept then, so it is reused if the same points come back.
    m_showEvolution = points.size() >= 2;
    if (!m_showEvolution || (m_chart && points == m_evolutionPoints))
        return;
    m_evolutionPoints = points;
    if (m_chart) {
        // deleteLater() waits for the event loop, so the old chart is hidden first to keep it from
        // sharing the space with the new one.
        m_chart->hide();
        m_chart->deleteLater();
    }
    auto* chart = new EvolutionChart(points, 220);
    chart->setObjectName(QStringLiteral("evolution-chart"));
    m_chart = chart;
    m_evolutionLayout->addWidget(chart);
}

QList<QWidget*> StudentDetailBody::shownCards() const {
    QList<QWidget*> cards;
    for (QVBoxLayout* column : {m_leftLayout, m_rightLayout})
        for (int i = 0; i < column->count(); ++i)
            if (QWidget* w = column->itemAt(i)->widget())
                cards << w;
    return cards;
}

void StudentDetailBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(false);
}

void StudentDetailBody::arrange(bool force) {
    const bool wide = width() >= kTwoColumnsWidth;
    // Resizing within the same column count ends here, so the cards are not placed again at every
    // step of a window drag.
    if (!force && m_arranged && wide == m_twoColumns)
        return;
    if (!m_commentCard)
        return; // nothing to show yet
    m_arranged = true;
    m_twoColumns = wide;
    // Null stands for a card to leave out, and place() skips it.
    QWidget* competencies = m_showCompetencies ? m_competencies : nullptr;
    QWidget* evolution = m_showEvolution ? m_evolution : nullptr;
    QList<QWidget*> left;
    QList<QWidget*> right;
    if (wide) {
        left = {m_header, m_termGrade, m_blocks, competencies, m_commentCard};
        right = {evolution, m_attendance, m_points};
    } else {
        left = {m_header, m_termGrade,  m_blocks,  m_attendance,
                m_points, competencies, evolution, m_commentCard};
    }
    for (QVBoxLayout* column : {m_leftLayout, m_rightLayout})
        while (QLayoutItem* item = column->takeAt(0))
            delete item;
    const auto place = [](QVBoxLayout* column, const QList<QWidget*>& cards) {
        for (QWidget* card : cards)
            if (card) {
                // Adding a card to the other column's layout also changes its parent widget. The
                // show() then undoes the hide() from the constructor or from an earlier
                // arrangement that left the card out.
                column->addWidget(card);
                card->show();
            }
    };
    place(m_leftLayout, left);
    place(m_rightLayout, right);
    // A card that is left out is still a child of its column and would stay painted at its old
    // position.
    if (!m_showCompetencies)
        m_competencies->hide();
    if (!m_showEvolution)
        m_evolution->hide();
    // An empty but visible right column would still claim half of the width.
    m_right->setVisible(wide);
    // Comes after the placement because the order is read from the layouts: attendance precedes
    // the comment in one column but follows it in two.
    fixTabOrder();
}

} // namespace brevalo
