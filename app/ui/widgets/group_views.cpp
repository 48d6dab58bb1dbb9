/*
 * Widgets for the pages of a group: a label that cuts its text to the width it has, a strip above
 * a page for a past school year, and a title built from two such labels. The strip and the title
 * start without data and take it later, through setCourses and setGroup, which may be called again
 * whenever the data changes. The strip turns the years into one sentence or hides itself. The
 * title passes its texts to the labels, which keep the whole text apart from the cut one on
 * screen.
 */
#include "ui/widgets/group_views.h"

#include "domain/school_year.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace brevalo {

QString schoolYearLabel(int schoolYear) {
    return courseLabel(schoolYear);
}

// ---- ElidedLabel --------------------------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Ignored lets a layout make the label narrower than its size hint, down to the zero width of
    // minimumSizeHint, so a long text is cut instead of widening the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

// Keeps the whole text as the accessible name, so a screen reader gets it uncut. The stored width
// belongs to the old text and must be dropped before elide(), which measures again through
// fullAdvance().
void ElidedLabel::setFullText(const QString& text) {
    setToolTip(QString());
    // A page refreshing its titles sets the same texts again: nothing to lay out anew.
    if (text == m_full && accessibleName() == text)
        return;
    m_full = text;
    m_fullAdvance.reset();
    setAccessibleName(text);
    elide();
    updateGeometry();
}

// Measured on first need and then kept. Whatever changes the text or the font has to reset
// m_fullAdvance, or the label is cut by an outdated width.
qreal ElidedLabel::fullAdvance() const {
    if (!m_fullAdvance)
        m_fullAdvance = QFontMetricsF(font()).horizontalAdvance(m_full);
    return *m_fullAdvance;
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, fontMetrics().height());
}

// Built from the full text, not the shown one: otherwise a label once cut would ask for its cut
// width and never grow back. The 2 spare pixels cover the rounding: a width of 100.4 gives a hint
// of 102, and the text fits in it.
QSize ElidedLabel::sizeHint() const {
    return QSize(qRound(fullAdvance()) + 2, fontMetrics().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font cuts the text elsewhere, in the same width too.
    if (event->type() == QEvent::FontChange) {
        m_fullAdvance.reset();
        elide();
    }
}

// May be set before or after the text. An end that the full text does not finish with has no
// effect, and the text is then cut at its right as usual.
void ElidedLabel::setKeptEnd(const QString& end) {
    m_keptEnd = end;
    elide();
}

void ElidedLabel::elide() {
    // Until a layout gives the label its width it shows the whole text: cut for the width it
    // happens to have, it would be cut again.
    const int room = std::max(0, width());
    if (!testAttribute(Qt::WA_Resized) || fullAdvance() <= room) {
        // Most texts fit: their width, measured once, tells without laying them out again.
        setText(m_full);
        return;
    }
    const QFontMetrics fm = fontMetrics();
    // The kept end (a count after a long subject) stays whole; the text before it gives way.
    if (!m_keptEnd.isEmpty() && m_full.endsWith(m_keptEnd)) {
        // With 100 pixels of room and an end 30 wide, the head gets 70. If "…" is 10 wide, the
        // head needs more than 20; in a room of 45 it would get 15, so the whole text is cut at
        // the right and the end gives way too.
        const QString head = m_full.left(m_full.size() - m_keptEnd.size());
        const int headRoom = room - fm.horizontalAdvance(m_keptEnd);
        if (headRoom > fm.horizontalAdvance(QChar(u'…')) * 2) {
            setText(fm.elidedText(head, Qt::ElideRight, headRoom) + m_keptEnd);
            return;
        }
    }
    setText(fm.elidedText(m_full, Qt::ElideRight, room));
}

// ---- OldCourseStrip -----------------------------------------------------------------------------

std::optional<int> oldCoursePastYear(int current, std::optional<int> termCourse,
                                     std::optional<int> groupCourse) {
    // The term goes first: with 2024 as current, a term of 2023 and a group of 2021 give 2023. A
    // term of 2024 does not settle it, so a group of 2022 then gives 2022. Years equal to or after
    // the current one give no warning.
    if (termCourse && *termCourse < current)
        return termCourse;
    if (groupCourse && *groupCourse < current)
        return groupCourse;
    return std::nullopt;
}

namespace {

// Reads the theme's colour at each paint, so a repaint is enough to show a new theme.
class StripSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), currentTheme().scheme.tertiaryContainer);
    }
};

class HistoryIcon : public QWidget {
public:
    explicit HistoryIcon(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintIcon(&painter, AppIcon::history, QRectF(rect()), currentTheme().scheme.onTertiaryContainer);
    }
};

} // namespace

// Either widget may be null and is then left out. The layouts take them as children: the button
// belongs to the strip and hides with it, while the child belongs to this widget, stays in view
// and takes the remaining height.
OldCourseStrip::OldCourseStrip(TextFunction text, QWidget* child, QWidget* continueButton, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)) {
    const AppTheme& theme = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_strip = new StripSurface(this);
    m_strip->setObjectName(QStringLiteral("old-course-strip"));
    auto* stripLayout = new QVBoxLayout(m_strip);
    stripLayout->setContentsMargins(16, 12, 16, 8);
    stripLayout->setSpacing(4);
    auto* line = new QHBoxLayout();
    line->setSpacing(12);
    line->addWidget(new HistoryIcon(m_strip), 0, Qt::AlignTop);
    m_sentence = new QLabel(m_strip);
    // Plain text keeps characters such as "<" in the sentence from being read as markup.
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setObjectName(QStringLiteral("old-course-text"));
    m_sentence->setWordWrap(true);
    m_sentence->setFont(theme.text.bodyMedium);
    setThemeTextColor(m_sentence, &ColorScheme::onTertiaryContainer);
    line->addWidget(m_sentence, 1);
    stripLayout->addLayout(line);
    if (continueButton != nullptr)
        stripLayout->addWidget(continueButton, 0, Qt::AlignRight);
    layout->addWidget(m_strip);
    if (child != nullptr)
        layout->addWidget(child, 1);
    m_strip->hide();
}

// Can be called repeatedly: each call decides anew between hiding and showing. Without a text
// function the strip still shows, with an empty sentence.
void OldCourseStrip::setCourses(int current, std::optional<int> termCourse, std::optional<int> groupCourse) {
    const std::optional<int> past = oldCoursePastYear(current, termCourse, groupCourse);
    if (!past) {
        m_strip->hide();
        m_sentence->clear();
        return;
    }
    m_sentence->setText(m_text ? m_text(schoolYearLabel(*past), schoolYearLabel(current)) : QString());
    m_strip->show();
}

bool OldCourseStrip::stripShown() const {
    // Asks whether the strip itself was hidden, not whether it is on screen, so the answer also
    // holds before the page is shown.
    return !m_strip->isHidden();
}
QString OldCourseStrip::sentence() const {
    return stripShown() ? m_sentence->text() : QString();
}

// ---- GroupAppBarTitle ---------------------------------------------------------------------------

namespace {

// The colour is a plain field, so whoever sets it must also call update().
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// The presence of a title picks one of two arrangements for good. With it, the small name stands
// beside the dot and the second label holds the fixed title; without it, the name is the large
// line and the second label changes with the group.
GroupAppBarTitle::GroupAppBarTitle(std::optional<QString> subtitle, std::optional<QString> title,
                                   QWidget* parent)
    : QWidget(parent), m_subtitle(std::move(subtitle)), m_title(std::move(title)) {
    setObjectName(QStringLiteral("group-app-bar-title"));
    const AppTheme& theme = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_name = new ElidedLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("group-title-name"));
    m_second = new ElidedLabel(QString(), this);
    m_second->setObjectName(QStringLiteral("group-title-second"));
    if (m_title) {
        auto* first = new QHBoxLayout();
        first->setSpacing(8);
        m_dot = new Dot(this);
        first->addWidget(m_dot, 0, Qt::AlignVCenter);
        m_name->setFont(theme.text.labelLarge);
        setThemeTextColor(m_name, &ColorScheme::onSurfaceVariant);
        first->addWidget(m_name, 1);
        layout->addLayout(first);
        QFont headline = theme.text.headlineSmall;
        headline.setPixelSize(22);
        m_second->setFont(headline);
        m_second->setFullText(*m_title);
        layout->addWidget(m_second);
    } else {
        m_name->setFont(theme.text.appBarTitle);
        layout->addWidget(m_name);
        m_second->setFont(theme.text.bodySmall);
        setThemeTextColor(m_second, &ColorScheme::onSurfaceVariant);
        layout->addWidget(m_second);
    }
    // Brings the widget to its state without a group. It has to come after the labels and the dot
    // are made, since it writes to them.
    setGroup(std::nullopt);
    if (m_title)
        followTheme(this, [this](QWidget*) { colourDot(); });
}

// Needs m_dot, which exists only with a title; both callers check for that. The ink is worked out
// from the group's own colour each time, because it depends on the brightness of the theme.
void GroupAppBarTitle::colourDot() {
    const AppTheme& theme = currentTheme();
    m_dotColor =
        m_groupColor ? AppColors::groupInk(*m_groupColor, theme.brightness) : theme.scheme.outlineVariant;
    static_cast<Dot*>(m_dot)->color = m_dotColor;
    m_dot->update();
}

// With a title, just the name and the dot change. Otherwise a given subtitle wins over the
// subject, even an empty one, which hides the second line; without a subtitle, a missing group or
// empty subject hides it.
void GroupAppBarTitle::setGroup(const std::optional<GroupHeading>& group) {
    m_name->setFullText(group ? group->name : QString());
    if (m_title) {
        m_groupColor = group ? std::optional<QColor>(group->color) : std::nullopt;
        colourDot();
        return;
    }
    const QString second = m_subtitle ? *m_subtitle : (group ? group->subject : QString());
    m_second->setFullText(second);
    m_second->setVisible(!second.isEmpty());
}

QString GroupAppBarTitle::nameText() const {
    return m_name->fullText();
}
// Tests the label's own hidden state, so the line is reported even while the page is not on
// screen.
QString GroupAppBarTitle::secondLineText() const {
    return m_second->isHidden() ? QString() : m_second->fullText();
}

} // namespace brevalo
