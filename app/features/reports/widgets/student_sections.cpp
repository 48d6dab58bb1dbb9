/*
 * Rebuilds a student's cards from the computed results of one term: StudentSection holds the
 * shared cycle, and the header and grade cards supply the content. A card's constructor passes its
 * frame to setFrame, which has to happen before the first setInput because rebuild puts the
 * content into the layout made there. setInput asks sameContent and, if something differs, rebuild
 * calls build, swaps the new widget for the old and puts the keyboard focus back. The grade card
 * also watches the stored finals and rebuilds when they change, without a new input.
 */
#include "features/reports/widgets/student_sections.h"

#include "base/text.h"
#include "data/reports/report_data.h"
#include "data/repositories/group_courses.h"
#include "domain/qualitative_level.h"
#include "features/reports/widgets/report_widgets.h"
#include "features/reports/widgets/student_section_parts.h"
#include "features/students/student_photo_follower.h"
#include "ui/desktop_conventions.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QResizeEvent>

namespace brevalo {

// ---- the rebuilt card ----------------------------------------------------------------------------

StudentSection::StudentSection(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Maximum keeps a card from being stretched past its content's height when the page has room
    // to spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void StudentSection::setFrame(QWidget* frame, QWidget* holder) {
    layout()->addWidget(frame);
    m_holderLayout = new QVBoxLayout(holder);
    m_holderLayout->setContentsMargins(0, 0, 0, 0);
}

// By default each input with results rebuilds the card. An override has to compare everything its
// build takes from the input, or the card would go on showing old data.
bool StudentSection::sameContent(const StudentSectionInput&) const {
    return false;
}

void StudentSection::setInput(StudentSectionInput input) {
    // sameContent compares the new input with m_input, so it has to be asked before the new one is
    // moved in. The new input is kept even when nothing is rebuilt, since later rebuilds read from
    // it.
    const bool same = m_content && m_input.results && sameContent(input);
    m_input = std::move(input);
    if (!same)
        rebuild();
}

void StudentSection::rebuild() {
    if (!m_input.results)
        return;
    // The teacher's place is kept in the new content: the same control, or the one that took the
    // place of a row that went (a point deleted from its own button).
    const FocusPlace place(m_content);
    QWidget* next = build();
    if (m_content) {
        // Out of the card at once, so that nothing finds the old rows by name meanwhile.
        m_content->hide();
        m_content->setParent(nullptr);
        // Deletion waits for the event loop, because the rebuild may have been started by a signal
        // from a control inside this very content.
        m_content->deleteLater();
    }
    m_content = next;
    // Adding it to the layout also gives the new content its parent; only then is it in the
    // window, where the focus can be put back.
    m_holderLayout->addWidget(next);
    place.restoreIn(next);
    Q_EMIT rebuilt();
}

// ---- header --------------------------------------------------------------------------------------

namespace {

// The rounded box of the student's private notes.
class NotesBox : public QWidget {
public:
    explicit NotesBox(const QString& notes, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("student-header-notes"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 12);
        column->setSpacing(4);
        auto* heading = new QHBoxLayout();
        heading->setSpacing(6);
        heading->addWidget(symbolLabel(
            QStringLiteral("lock"), [] { return currentTheme().scheme.onSurfaceVariant; }, 16, this));
        heading->addWidget(
            textLabel(QStringLiteral("Observacions privades"),
                      {.style = &TextStyles::labelMedium, .color = &ColorScheme::onSurfaceVariant}, this),
            1);
        column->addLayout(heading);
        column->addWidget(textLabel(notes, {.style = &TextStyles::bodyMedium}, this,
                                    QStringLiteral("student-header-notes-text")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Colours are read on each paint, so a theme change needs a repaint and nothing else. A
        // scheme without a valid surfaceContainerHighest falls back to surface.
        painter.setBrush(s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QString groupLine(const ClassGroup& group) {
    // A group 1A with the subject " Maths " gives "1A · Maths"; a blank subject gives "1A" without
    // the dot.
    const QString subject = group.subject.trimmed();
    return subject.isEmpty() ? group.name : group.name + QStringLiteral(" · ") + subject;
}

} // namespace

StudentHeaderCard::StudentHeaderCard(AppScope& scope, QWidget* parent)
    : StudentSection(parent), m_scope(scope) {
    setObjectName(QStringLiteral("student-header-card"));
    auto* card = new Card(this);
    auto* holder = new QWidget(card);
    card->contentLayout()->addWidget(holder);
    setFrame(card, holder);
}

bool StudentHeaderCard::sameContent(const StudentSectionInput& next) const {
    // Grades are left out because build shows none, so a new score leaves the header and its
    // avatar alone.
    return data().student == next.data().student && results().group == next.r().group;
}

QWidget* StudentHeaderCard::build() {
    const Student& student = data().student;
    QVBoxLayout* column = nullptr;
    QWidget* content = sectionColumn(nullptr, 12, &column);
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    auto* avatar = new StudentAvatar(student.id, student.firstName, student.lastName, 36, content);
    avatar->setObjectName(QStringLiteral("student-header-avatar"));
    followStudentPhoto(m_scope, student.id, avatar);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(textLabel(fullName(student), {.style = &TextStyles::titleLarge}, content,
                               QStringLiteral("student-header-name")));
    QLabel* group = textLabel(groupLine(results().group), {.style = &TextStyles::bodyMedium}, content,
                              QStringLiteral("student-header-group"));
    // reportMutedColor is a function and not a member of ColorScheme, so it is applied here and
    // not through the text options.
    followTheme(group, [](QWidget* w) { setTextColor(w, reportMutedColor()); });
    texts->addWidget(group);
    row->addLayout(texts, 1);
    column->addLayout(row);
    const QString notes = student.notes.trimmed();
    // Notes of nothing but spaces count as none, so no empty box is shown.
    if (!notes.isEmpty())
        column->addWidget(new NotesBox(notes, content));
    return content;
}

// ---- term and course grades ----------------------------------------------------------------------

namespace {

// The two blocks side by side (3 to 2, a vertical divider between) when the card is wide enough,
// else one above the other with a horizontal divider.
class GradeBlocks : public QWidget {
public:
    GradeBlocks(QWidget* term, QWidget* course, QWidget* parent) : QWidget(parent) {
        m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(12);
        term->setParent(this);
        course->setParent(this);
        m_divider = new QFrame(this);
        m_divider->setObjectName(QStringLiteral("term-grade-divider"));
        m_divider->setFrameShadow(QFrame::Plain);
        followTheme(m_divider, [](QWidget* w) {
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, currentTheme().scheme.outlineVariant);
            w->setPalette(p);
        });
        m_box->addWidget(term, 3);
        m_box->addWidget(m_divider);
        m_box->addWidget(course, 2);
        // One pixel under the limit, 379, starts the blocks stacked until a resize brings the real
        // width. m_arranged is still false here, so the call is not skipped although m_sideBySide
        // already says stacked.
        arrange(TermGradeCard::kSideBySideWidth - 1);
    }
    bool sideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        arrange(event->size().width());
        QWidget::resizeEvent(event);
    }

private:
    void arrange(int width) {
        const bool wide = width >= TermGradeCard::kSideBySideWidth;
        // A width of 380 is already wide and 379 is not. A repeated result returns early, so
        // dragging the window touches the layout only when the limit is crossed.
        if (wide == m_sideBySide && m_arranged)
            return;
        m_arranged = true;
        m_sideBySide = wide;
        setProperty("sideBySide", wide);
        m_box->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_box->setSpacing(wide ? 16 : 12);
        m_divider->setFrameShape(wide ? QFrame::VLine : QFrame::HLine);
        // Items 0 and 2 are the blocks and item 1 is the divider. Stacked, the factors go to 0,
        // because they would then share out the height instead of the width.
        m_box->setStretch(0, wide ? 3 : 0);
        m_box->setStretch(2, wide ? 2 : 0);
    }

    QBoxLayout* m_box;
    QFrame* m_divider;
    bool m_sideBySide = false;
    bool m_arranged = false;
};

QLabel* mutedLine(const QString& text, QWidget* parent, const QString& name) {
    QLabel* label = textLabel(text, {.style = &TextStyles::bodySmall}, parent, name);
    followTheme(label, [](QWidget* w) { setTextColor(w, reportMutedColor()); });
    return label;
}

} // namespace

TermGradeCard::TermGradeCard(AppScope& scope, QWidget* parent) : StudentSection(parent), m_scope(scope) {
    setObjectName(QStringLiteral("term-grade-card"));
    auto* card = new Card(this);
    auto* holder = new QWidget(card);
    card->contentLayout()->addWidget(holder);
    setFrame(card, holder);
}

bool TermGradeCard::sameContent(const StudentSectionInput& next) const {
    // The group is compared by id since its name is not shown here. The finals are left out too:
    // they are not part of the input and rebuild the card by their own signal.
    const bool sameTerm = results().term == next.r().term && results().group.id == next.r().group.id;
    return sameTerm && data() == next.data() && results().scale() == next.r().scale();
}

void TermGradeCard::followFinals() {
    const GroupTermFinalsValue::Key key{results().group.id, courseOfTerm(results().term)};
    // Each build comes through here, also one started by the finals' own signal; with the key
    // unchanged the running watch is kept.
    if (m_finals && key == m_finalsKey)
        return;
    // The old value must stop reaching this card before m_finals is replaced, or a change in the
    // finals of the previous key could still rebuild it.
    if (m_finals)
        disconnect(m_finals.get(), nullptr, this, nullptr);
    m_finalsKey = key;
    m_finals = m_scope.watch<GroupTermFinalsValue>(key);
    // rebuild is called directly, because the input is the same and setInput could find nothing to
    // do.
    connect(m_finals.get(), &LiveBase::changed, this, [this] {
        if (input().results)
            rebuild();
    });
}

QWidget* TermGradeCard::build() {
    followFinals();
    const GroupTermResults& r = results();
    const StudentTermData& d = data();
    const GradeScale scale = r.scale();
    // A score is taken only when there is evidence, so a term without any shows the empty-term
    // text instead of a level.
    const std::optional<double> termScore = d.hasEvidence() ? d.finalScore() : std::nullopt;
    const bool partial = d.isPartial();
    // Before the stored finals have arrived an empty TermFinals stands in; the changed signal
    // later rebuilds the card with them.
    const TermFinals finals = m_finals->valueOr(TermFinals{});
    const std::optional<double> course =
        courseScoreWithLive(finals, courseTermScore(d), r.term.id, d.student.id);

    auto* content = new QWidget();
    QVBoxLayout* termColumn = nullptr;
    QWidget* term = sectionColumn(content, 6, &termColumn);
    term->setObjectName(QStringLiteral("term-grade-term"));
    termColumn->addWidget(
        textLabel(QStringLiteral("Nota del trimestre"), {.style = &TextStyles::labelLarge}, term));
    auto* termBadge = new ScoreBadge(termScore, scale, partial, true, true, term);
    termBadge->setObjectName(QStringLiteral("term-grade-badge"));
    termColumn->addWidget(termBadge, 0, Qt::AlignLeft);
    termColumn->addWidget(textLabel(termScore ? levelLabel(qualitativeLevel(scale, *termScore))
                                              : QStringLiteral("Encara no hi ha cap nota aquest trimestre"),
                                    {.style = &TextStyles::titleSmall}, term,
                                    QStringLiteral("term-grade-level")));
    if (partial) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        line->addWidget(symbolLabel(QStringLiteral("timelapse"), reportMutedColor, 16, term), 0,
                        Qt::AlignTop);
        line->addWidget(mutedLine(QStringLiteral("Encara falta la nota d'algun bloc de la fórmula"), term,
                                  QStringLiteral("term-grade-partial")),
                        1);
        termColumn->addLayout(line);
    }
    // The stretch takes the spare height, so both headings stay level at the top when one block is
    // taller.
    termColumn->addStretch(1);

    QVBoxLayout* courseColumn = nullptr;
    QWidget* courseBlock = sectionColumn(content, 6, &courseColumn);
    courseBlock->setObjectName(QStringLiteral("term-grade-course"));
    courseColumn->addWidget(
        textLabel(QStringLiteral("Nota del curs"), {.style = &TextStyles::labelLarge}, courseBlock));
    auto* courseBadge = new ScoreBadge(course, scale, false, true, false, courseBlock);
    courseBadge->setObjectName(QStringLiteral("term-grade-course-badge"));
    courseColumn->addWidget(courseBadge, 0, Qt::AlignLeft);
    courseColumn->addWidget(
        mutedLine(QStringLiteral("Mitjana dels trimestres que tenen nota"), courseBlock, QString()));
    courseColumn->addStretch(1);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GradeBlocks(term, courseBlock, content));
    return content;
}

} // namespace brevalo
