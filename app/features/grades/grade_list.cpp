/*
 * Shows a group's term results as a centred, scrolling column of student cards.
 * GradebookList::setResults compares new results with the ones it holds and, when they differ,
 * drops the cards and builds new ones, since a card cannot be updated in place. A card reads the
 * results once, in its constructor, and afterwards keeps just the student, the tap callback and
 * the chip texts. Clicks and key presses on a card end in that callback, which the list passes on
 * to the cards it makes.
 */
#include "features/grades/grade_list.h"

#include "base/format.h"
#include "base/text.h"
#include "features/grades/grid_columns.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/wrapped_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// One block's chip: its name, the student's score in bold and, for daily points, the net points.
class CategoryChip : public QWidget {
public:
    CategoryChip(const QString& name, std::optional<double> score, const QColor& colour,
                 std::optional<int> points, QWidget* parent)
        : QWidget(parent), m_name(name), m_score(score), m_colour(colour), m_points(points) {
        setObjectName(QStringLiteral("gradebook-chip"));
        setAccessibleName(text());
    }
    QString text() const {
        QString t = m_name + QLatin1Char(' ') + formatScore(m_score);
        if (m_points)
            t += QStringLiteral(" (") + formatPoints(*m_points) + QLatin1Char(')');
        return t;
    }
    // Measures the same three pieces that paintEvent draws, each in its own font, so a change to
    // one method needs the same change in the other or the text is cut off. The extra 20 + 2 is 10
    // of padding and 1 of border on both sides, which is why painting starts at x = 11. A font
    // height of 16 gives a chip 16 + 10 + 2 = 28 high.
    QSize sizeHint() const override {
        const QFont font = currentTheme().text.labelMedium;
        QFont bold = font;
        bold.setWeight(QFont::Bold);
        const int w = QFontMetrics(font).horizontalAdvance(m_name + QLatin1Char(' ')) +
                      QFontMetrics(bold).horizontalAdvance(formatScore(m_score)) +
                      (m_points ? QFontMetrics(font).horizontalAdvance(
                                      QStringLiteral(" (") + formatPoints(*m_points) + QLatin1Char(')'))
                                : 0);
        return QSize(w + 20 + 2, QFontMetrics(font).height() + 10 + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(m_colour, 0.35), 1));
        p.setBrush(withAlpha(m_colour, 0.1));
        // The half-pixel inset centres the 1-wide pen inside the edge pixels; without it half of
        // the line would fall outside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QFont font = theme.text.labelMedium;
        QFont bold = font;
        bold.setWeight(QFont::Bold);
        int x = 11;
        const QRect r = rect();
        // Moves x past the text it has drawn, so the calls below must stay in reading order.
        auto draw = [&](const QString& t, const QFont& f, const QColor& c) {
            p.setFont(f);
            p.setPen(c);
            p.drawText(QRect(x, r.top(), r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, t);
            x += QFontMetrics(f).horizontalAdvance(t);
        };
        draw(m_name + QLatin1Char(' '), font, theme.scheme.onSurface);
        draw(formatScore(m_score), bold, scoreTextColor(theme, m_score));
        if (m_points)
            draw(QStringLiteral(" (") + formatPoints(*m_points) + QLatin1Char(')'), font,
                 theme.scheme.onSurface);
    }

private:
    QString m_name;
    std::optional<double> m_score;
    QColor m_colour;
    std::optional<int> m_points;
};

} // namespace

GradebookStudentCard::GradebookStudentCard(const GroupTermResults& results, const Student& student,
                                           std::function<void(const Student&)> onTap, QWidget* parent)
    : QWidget(parent), m_student(student), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("gradebook-card-%1").arg(student.id));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(listName(student));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(new StudentAvatar(student.id, student.firstName, student.lastName, 20, this));
    auto* name = new TwoLineLabel(listName(student), this);
    name->setObjectName(QStringLiteral("gradebook-card-name"));
    name->setFont(currentTheme().text.titleMedium);
    row->addWidget(name, 1);
    // Null for a student who has no entry in the results. The card is still built then, with no
    // final score, no partial mark and chips without a score.
    const StudentTermData* data = results.byStudent.find(student.id);
    const std::optional<double> final = data ? data->finalScore() : std::nullopt;
    auto* badge = new ScoreBadge(final, results.scale(), data && data->isPartial(), true, false, this);
    badge->setObjectName(QStringLiteral("gradebook-card-badge"));
    row->addSpacing(-4);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(row);
    if (!results.categories.isEmpty()) {
        auto* chips = new QWidget(this);
        auto* flow = new FlowLayout(chips, 6);
        for (int i = 0; i < results.categories.size(); ++i) {
            // The chip's colour comes from the block's position in the list, not from its id, so
            // reordering the blocks recolours them.
            const GradeCategory& c = results.categories[i];
            std::optional<double> score;
            if (data)
                if (const CategoryResult* r = data->result.category(int(c.id)))
                    score = r->score;
            // Left empty for other kinds of block, which drops the parentheses from the chip. A
            // daily points block without student data counts as 0 net points, so its parentheses
            // stay.
            std::optional<int> points;
            if (c.kind == CategoryKind::dailyPoints)
                points = data ? data->netPoints : 0;
            auto* chip = new CategoryChip(c.name, score, blockColor(i), points, chips);
            m_chips << chip->text();
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
}

void GradebookStudentCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.scheme.outlineVariant, 1));
    p.setBrush(theme.scheme.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

// Acts on release and checks the position, so a press that is dragged off the card before letting
// go does nothing.
void GradebookStudentCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap(m_student);
}

void GradebookStudentCard::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_onTap) {
        m_onTap(m_student);
        return;
    }
    QWidget::keyPressEvent(event);
}

GradebookList::GradebookList(std::function<void(const Student&)> onStudentTap, QWidget* parent)
    : QScrollArea(parent), m_onTap(std::move(onStudentTap)) {
    setObjectName(QStringLiteral("gradebook-list"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(this);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(12, 8, 12, 88);
    m_column = new QWidget(page);
    m_column->setMaximumWidth(720);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // The two empty stretches take up space only once the column has reached its maximum width: in
    // 1000 pixels of room the column gets 720 and the rest is split between the sides.
    centre->addStretch(0);
    centre->addWidget(m_column, 1);
    centre->addStretch(0);
    setWidget(page);
}

void GradebookList::setResults(const GroupTermResults& results) {
    // Equal results leave the cards alone, and with them the keyboard focus. The first call gets
    // past this check even with no students, because an empty optional differs from a value.
    if (m_results == results)
        return;
    m_results = results;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // Deletion is put off because a card's own tap may have led here, and its event handler
        // must be able to finish. The old cards are already out of the layout, so cards() no
        // longer returns them.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const Student& student : results.students)
        m_layout->addWidget(new GradebookStudentCard(results, student, m_onTap, m_column));
    // Keeps a short list at the top instead of spreading the cards over the height. This item has
    // no widget, so cards() skips it through the failed cast.
    m_layout->addStretch(1);
}

QList<GradebookStudentCard*> GradebookList::cards() const {
    QList<GradebookStudentCard*> out;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* card = qobject_cast<GradebookStudentCard*>(m_layout->itemAt(i)->widget()))
            out << card;
    return out;
}

} // namespace brevalo
