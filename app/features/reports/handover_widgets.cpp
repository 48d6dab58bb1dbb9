/*
 * Supplies the parts of the handover page: its two-line title, the privacy panel, the note field
 * and the choice of school year. The note field carries the logic: it grows with its text, and an
 * edit runs through onChanged(), where the formatter limits it by comparing it with m_last, the
 * value before the edit. An accepted change goes out as edited, while setNote() fills the field
 * silently.
 */
#include "features/reports/handover_widgets.h"

#include "ui/desktop_conventions.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/segmented_button.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

QString handoverTitle() {
    return QStringLiteral("Informe per al professor nou");
}

// The last name goes first, as in "Last, First"; without one the first name stands alone with no
// comma. HandoverScreen puts this label in its form key, so a changed name builds a new form.
QString handoverStudentLabel(const Student& student) {
    const QString first = student.firstName.trimmed();
    const QString last = student.lastName.trimmed();
    return last.isEmpty() ? first : last + QStringLiteral(", ") + first;
}

HandoverTitle::HandoverTitle(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new ElidedLabel(handoverTitle(), this);
    m_title->setObjectName(QStringLiteral("app-bar-title"));
    m_title->setFont(currentTheme().text.appBarTitle);
    column->addWidget(m_title);
    m_group = new ElidedLabel(QString(), this);
    m_group->setObjectName(QStringLiteral("handover-group-name"));
    m_group->setFont(currentTheme().text.bodySmall);
    setThemeTextColor(m_group, &ColorScheme::onSurfaceVariant);
    m_group->hide();
    column->addWidget(m_group);
}

// Without a name the line is hidden and takes no room, which leaves the title alone in the column.
void HandoverTitle::setGroupName(const std::optional<QString>& name) {
    m_group->setFullText(name.value_or(QString()));
    m_group->setVisible(name.has_value());
}

HandoverPrivacyNotice::HandoverPrivacyNotice(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("handover-privacy"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    // The colour is fixed in the pixmap, so the icon is drawn in a function that reads the current
    // theme each time it runs.
    followTheme(icon, [](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(QStringLiteral("visibility_off"), currentTheme().scheme.onSecondaryContainer, 24)
                .pixmap(24, 24));
    });
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    QLabel* first = textLabel(
        QStringLiteral("No hi surten les fotos dels alumnes ni les observacions privades de la fitxa."),
        {.style = &TextStyles::bodyMedium, .color = &ColorScheme::onSecondaryContainer}, this);
    QFont semiBold = first->font();
    semiBold.setWeight(QFont::DemiBold);
    first->setFont(semiBold);
    texts->addWidget(first);
    texts->addWidget(
        textLabel(QStringLiteral("És un document intern del centre: conté dades personals de l'alumnat."),
                  {.style = &TextStyles::bodyMedium, .color = &ColorScheme::onSecondaryContainer}, this));
    row->addLayout(texts, 1);
}

void HandoverPrivacyNotice::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.secondaryContainer);
    const double r = theme.shapes.cardRadius;
    painter.drawRoundedRect(QRectF(rect()), r, r);
}

HandoverNoteEdit::HandoverNoteEdit(int minLines, int maxLines, int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines), m_formatter(maxLength) {
    setTabChangesFocus(true);
    // With a fixed vertical policy the layout takes the height from sizeHint(), so
    // updateGeometry() is what makes the field grow or shrink.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &HandoverNoteEdit::onChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &HandoverNoteEdit::remember);
    connect(this, &QPlainTextEdit::selectionChanged, this, &HandoverNoteEdit::remember);
    // Wrapped lines count as lines: the height follows the laid-out text.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

// setPlainText() emits textChanged at once, and m_applying keeps onChanged() from treating it as
// an edit. m_last and m_lastEmitted are brought into line, so the next edit is compared with this
// text. The length limit is not applied here, only to edits.
void HandoverNoteEdit::setNote(const QString& text) {
    m_applying = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_applying = false;
    m_last = {text, TextSelection::collapsed(int(text.size())), {}};
    m_lastEmitted = text;
    updateGeometry();
}

void HandoverNoteEdit::remember() {
    // Only the selection: the text is taken when it changes, never from a cursor move that the
    // edit itself caused before its text change was handled.
    const QTextCursor cursor = textCursor();
    // During an edit the text already differs from m_last, so the selection from before the edit
    // is kept for the formatter.
    if (toPlainText() == m_last.text)
        m_last.selection = TextSelection{cursor.anchor(), cursor.position()};
}

void HandoverNoteEdit::onChanged() {
    if (m_applying)
        return;
    const QString text = toPlainText();
    const TextEditingValue now{text, TextSelection::collapsed(textCursor().position()), {}};
    const TextEditingValue shown = m_formatter.formatEditUpdate(m_last, now);
    if (shown.text != text) {
        // Typing past the limit does nothing; a paste is cut at a whole character.
        const QSignalBlocker block(this);
        m_applying = true;
        setPlainText(shown.text);
        // setPlainText() puts the cursor at the start, so the formatter's position is restored,
        // held within the length of the text.
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::clamp(shown.selection.extentOffset, 0, int(shown.text.size())));
        setTextCursor(cursor);
        m_applying = false;
    }
    const QTextCursor cursor = textCursor();
    m_last = {shown.text, TextSelection{cursor.anchor(), cursor.position()}, {}};
    // If the formatter undid the whole edit, as in a full field, the text equals the last one sent
    // and edited is not emitted, so nothing is marked for saving.
    if (shown.text != m_lastEmitted) {
        m_lastEmitted = shown.text;
        Q_EMIT edited();
    }
}

int HandoverNoteEdit::heightFor(int lines) const {
    // The frame and the document margin count on both sides: with a frame of 1, a margin of 4 and
    // a line spacing of 20, three lines need 60 + 2 * 5 + 4 = 74 pixels.
    const int frame = 2 * (frameWidth() + int(document()->documentMargin())) + 4;
    return lines * fontMetrics().lineSpacing() + frame;
}

QSize HandoverNoteEdit::sizeHint() const {
    // The plain-text layout measures its height in lines, wrapped ones included.
    const int lines =
        std::clamp(int(document()->documentLayout()->documentSize().height()), m_minLines, m_maxLines);
    // For a student's field of one to three lines, five laid-out lines give the height of three,
    // and the rest is reached by scrolling.
    return QSize(QPlainTextEdit::sizeHint().width(), heightFor(lines));
}

QSize HandoverNoteEdit::minimumSizeHint() const {
    return QSize(QPlainTextEdit::minimumSizeHint().width(), heightFor(m_minLines));
}

HandoverCourseChoice::HandoverCourseChoice(const QList<int>& courses, int selected, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("handover-course-choice"));
    choiceGroup(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype i = 0; i < courses.size(); ++i) {
        const int course = courses[i];
        auto* segment =
            new SegmentButton(schoolYearLabel(course), SegmentButton::placeOf(i, courses.size()), this);
        segment->setObjectName(QStringLiteral("handover-course-%1").arg(course));
        segment->setChecked(course == selected);
        // A click on the segment already selected is emitted as well;
        // HandoverScreen::changeCourse() returns at once for the year already chosen.
        connect(segment, &QAbstractButton::clicked, this, [this, course] { Q_EMIT courseChosen(course); });
        row->addWidget(segment, 1);
        m_segments << segment;
    }
}

} // namespace brevalo
