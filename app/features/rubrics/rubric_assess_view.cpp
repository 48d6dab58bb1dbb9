/*
 * Shows a snapshot of one student's assessment and turns presses into database writes. A press
 * does not change the snapshot or the cards directly: choose(), toggleStatus() and clear() write,
 * and the result comes back through setData(), which rebuilds the cards if the criteria or levels
 * differ and then lets refresh() push the figures into the widgets. The writes are coroutines that
 * may outlast the page, so they work on copied ids and check a guarded pointer before touching the
 * view again. After a choice the list moves to the next criterion, but waits while the pointer may
 * still be in the middle of a double click.
 */
#include "features/rubrics/rubric_assess_view.h"

#include "base/format.h"
#include "base/text.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/rubric_queries.h"
#include "features/rubrics/rubric_assess_parts.h"
#include "features/rubrics/rubrics_widgets.h"
#include "features/students/student_photo_follower.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/screen_parts.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brevalo {

namespace {

constexpr int kAssessCardGap = 12;

// A band across the page in a surface colour, with a hairline on top when `raised`.
class Band : public QWidget {
public:
    // The fill is a pointer to a member of the colour scheme, not a colour, so each paint reads it
    // from the current theme and a change of theme needs no update here.
    Band(QColor ColorScheme::*fill, bool raised, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_raised(raised) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.fillRect(rect(), s.*m_fill);
        if (m_raised)
            p.fillRect(QRect(0, 0, width(), 1), s.outlineVariant);
    }

private:
    QColor ColorScheme::*m_fill;
    bool m_raised;
};

// Wraps `child` in a band whose content is held at most 760 wide.
QWidget* band(QWidget* child, QColor ColorScheme::*fill, bool raised, QMargins margins, QWidget* parent) {
    auto* outer = new Band(fill, raised, parent);
    auto* layout = new QVBoxLayout(outer);
    layout->setContentsMargins(margins);
    layout->addWidget(new RubricsContentWidth(child, outer));
    return outer;
}

// Takes the scope's database when it runs: an undo may run after a retry replaced it.
QCoro::Task<void> runWrite(AppScope* scope, std::function<void(Db&)> write) {
    // The write runs inside one transaction, so its changes are kept together or not at all. The
    // task stays in a named local, which lives in the coroutine's frame until the await ends.
    auto work = scope->database().transaction([write](Db& db) { write(db); });
    co_await work;
}

// Compares just what the cards are built from. A renamed rubric needs no rebuild, while criteria
// in another order do, because the cards carry their number and index.
bool sameStructure(const RubricDetail& a, const RubricDetail& b) {
    return a.levels == b.levels && a.criteria == b.criteria;
}

} // namespace

// Derives everything shown from the snapshot without changing it; refresh() and toggleStatus()
// both use it, so they agree on the current status. A student without a grade counts as normal,
// and any other status blocks the levels.
RubricAssessFigures rubricAssessFigures(const RubricAssessData& data) {
    RubricAssessFigures f;
    f.status = data.grade ? data.grade->status : GradeStatus::normal;
    f.blocked = f.status != GradeStatus::normal;
    QMap<int, qint64> choices;
    for (auto it = data.choices.cbegin(); it != data.choices.cend(); ++it)
        choices.insert(int(it.key()), it.value());
    QMap<qint64, double> levelScores;
    for (const auto& [id, score] : data.detail.levelScores())
        levelScores.insert(id, score);
    f.result = rubricScore(data.detail.criterionWeights(), chosenLevelScores(choices, levelScores));
    f.shownScore = normalizedScore(f.result.score, f.status, 10, false, false);
    // Comparing each weight with the first is enough to find a difference. Weights 1, 1 and 2
    // differ; 0.3 and 0.1 + 0.2 do not, since the tiny rounding error is below 1e-9. With no
    // criteria the loop does not run, so first() is not reached.
    for (const RubricCriterion& c : data.detail.criteria)
        if (std::abs(c.weight - data.detail.criteria.first().weight) >= 1e-9)
            f.weightsDiffer = true;
    return f;
}

// Gives no line when the weights are equal. Otherwise it shows the criterion's own weight and its
// share, worked out against the weights of all the criteria.
std::optional<QString> criterionWeightLine(const RubricDetail& detail, const RubricCriterion& criterion,
                                           bool weightsDiffer) {
    if (!weightsDiffer)
        return std::nullopt;
    QList<double> weights;
    for (const RubricCriterion& c : detail.criteria)
        weights << c.weight;
    return QStringLiteral("Pes ") + formatNumber(criterion.weight) + QStringLiteral(" · ") +
           formatPercent(criterionShare(criterion.weight, weights));
}

// Lays out the fixed frame from top to bottom: header, divider, scrolling list and bottom bar. The
// hint row and the gap after it must be the first two items of the list, because buildCards()
// leaves those two alone and replaces what follows.
RubricAssessView::RubricAssessView(AppScope& scope, const RubricAssessData& data, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_data(data) {
    setObjectName(QStringLiteral("assess-view"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new RubricAssessHeader(data.student);
    // Tied to the student given at construction, which is enough because moving to another student
    // replaces the whole page.
    followStudentPhoto(scope, data.student.id, m_header->avatar());
    root->addWidget(band(m_header, &ColorScheme::surface, false, QMargins(16, 12, 16, 12), this));
    auto* divider = new Band(&ColorScheme::outlineVariant, false, this);
    divider->setFixedHeight(1);
    root->addWidget(divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("assess-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget();
    m_list = new QVBoxLayout(m_column);
    m_list->setSpacing(0);
    // The 1000 is a provisional width; eventFilter() sets the margins again from the real one when
    // the viewport is resized.
    m_list->setContentsMargins(rubricsPagePadding(1000, 12, 24));
    // The blocked card and the hint take turns in one place as tall as the taller of them, so that
    // a special mark put on or taken off does not move the criteria.
    auto* swap = new QGridLayout();
    swap->setContentsMargins(0, 0, 0, 0);
    m_blocked = new RubricBlockedInfo(m_column);
    // refresh() sets a status only while a mark is on, so this gives the card a text to take its
    // height from while it is hidden.
    m_blocked->setStatus(GradeStatus::exempt);
    m_hint = textLabel(QStringLiteral("Toca un nivell per triar-lo. Si hi tornes a tocar, el treus."),
                       {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, m_column,
                       QStringLiteral("assess-hint"));
    swap->addWidget(m_blocked, 0, 0);
    swap->addWidget(m_hint, 0, 0, Qt::AlignVCenter);
    // A hidden widget normally gives up its space in a layout. Both must keep it, or the row would
    // shrink to the one that is showing.
    keepPlaceWhenHidden(m_blocked);
    keepPlaceWhenHidden(m_hint);
    m_list->addLayout(swap);
    m_list->addSpacing(kAssessCardGap);
    m_scrollWait.setSingleShot(true);
    // The target is read when the timer fires, so a later choice that replaced m_scrollTo is the
    // one that counts.
    connect(&m_scrollWait, &QTimer::timeout, this, [this] { scrollToCard(m_scrollTo); });
    m_scroll->setWidget(m_column);
    m_scroll->viewport()->installEventFilter(this);
    root->addWidget(m_scroll, 1);

    m_bottomBar = new RubricAssessBottomBar();
    root->addWidget(band(m_bottomBar, &ColorScheme::surfaceContainer, true, QMargins(16, 0, 16, 0), this));
    connect(m_bottomBar, &RubricAssessBottomBar::statusToggled, this,
            [this](GradeStatus status) { runDetached(toggleStatus(status)); });
    connect(m_bottomBar, &RubricAssessBottomBar::clearRequested, this, [this] { runDetached(clear()); });
    // The neighbour is looked up at the moment of the press, from the latest snapshot, and a press
    // with none on that side does nothing.
    connect(m_bottomBar, &RubricAssessBottomBar::previousRequested, this, [this] {
        if (m_data.neighbours.previous)
            goToStudent(*m_data.neighbours.previous);
    });
    connect(m_bottomBar, &RubricAssessBottomBar::nextRequested, this, [this] {
        if (m_data.neighbours.next)
            goToStudent(*m_data.neighbours.next);
    });

    buildCards();
    refresh();
}

// An unknown id gives null, as does a card that has been deleted, so callers must check the
// result.
RubricCriterionCard* RubricAssessView::card(qint64 criterionId) const {
    return m_cardByCriterion.value(criterionId).data();
}

bool RubricAssessView::showsBlockedInfo() const {
    // Asks for the widget's own hidden flag, which is right even before the page is on screen;
    // isVisible() would be false then.
    return !m_blocked->isHidden();
}

// The structures are compared before the old snapshot is overwritten. A rebuild must come before
// refresh(), since new cards start without choice, weight line or enabled state from the snapshot.
void RubricAssessView::setData(const RubricAssessData& data) {
    const bool rebuild = !sameStructure(data.detail, m_data.detail);
    m_data = data;
    if (rebuild)
        buildCards();
    refresh();
}

// Replaces all the cards. With two criteria the list holds the hint row, a gap, card, gap, card,
// gap and the stretch, so items 2 to 6 are removed and made again.
void RubricAssessView::buildCards() {
    // The last stretch goes; the cards and their gaps follow the hint.
    while (m_list->count() > 2) {
        // takeAt() hands over the layout item but not its widget, so each is deleted on its own.
        // Gaps and the stretch have no widget. Cards go later, as one of their own signals may
        // still be running.
        QLayoutItem* item = m_list->takeAt(2);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_cards.clear();
    m_cardByCriterion.clear();
    const auto& criteria = m_data.detail.criteria;
    for (int i = 0; i < criteria.size(); ++i) {
        auto* card = new RubricCriterionCard(i + 1, criteria[i], m_data.detail.levels, m_column);
        // The captured index stays right because a change in the criteria or their order makes
        // setData() build new cards with new connections.
        connect(card, &RubricCriterionCard::levelTapped, this,
                [this, i](const RubricLevel& level) { runDetached(choose(i, level)); });
        for (RubricLevelButton* button : card->grid()->buttons()) {
            connect(button, &RubricLevelButton::arrowPressed, this,
                    [this, button](int key) { moveFocus(button, key); });
            // Lets eventFilter() see presses on the level and the pointer leaving it, which decide
            // when the list may move.
            button->installEventFilter(this);
        }
        m_list->addWidget(card);
        m_list->addSpacing(kAssessCardGap);
        m_cards << card;
        m_cardByCriterion.insert(criteria[i].id, card);
    }
    // Takes up spare height when the cards do not fill the page, so that they stay at the top
    // instead of spreading out.
    m_list->addStretch(1);
}

// Pushes the whole snapshot into the existing widgets and creates none, so it can be repeated
// freely. The card of the mark and the hint are switched in opposite ways, leaving one of them
// showing.
void RubricAssessView::refresh() {
    const RubricAssessFigures f = rubricAssessFigures(m_data);
    m_header->setData(m_data.student, m_data.activity.name, f.shownScore, m_data.scale, f.status,
                      f.result.assessed, f.result.total);
    m_blocked->setVisible(f.blocked);
    if (f.blocked)
        m_blocked->setStatus(f.status);
    m_hint->setVisible(!f.blocked);
    for (RubricCriterionCard* card : std::as_const(m_cards)) {
        const qint64 id = card->criterionId();
        // The key is tested first, because value() gives 0 for a missing one, which would pass for
        // a level id instead of no choice.
        card->setChoice(m_data.choices.contains(id) ? std::optional(m_data.choices.value(id)) : std::nullopt);
        card->setEnabledLevels(!f.blocked);
        for (const RubricCriterion& c : m_data.detail.criteria)
            if (c.id == id)
                card->setWeightLine(criterionWeightLine(m_data.detail, c, f.weightsDiffer));
    }
    const StudentNeighbours& n = m_data.neighbours;
    m_bottomBar->setData(f.status, !m_data.choices.isEmpty(), n.position, n.total, n.previous.has_value(),
                         n.next.has_value());
}

// Only watches: events go on to the base class, so the buttons and the viewport still handle them
// as usual.
bool RubricAssessView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_list->setContentsMargins(rubricsPagePadding(m_scroll->viewport()->width(), 12, 24));
    if (auto* button = qobject_cast<RubricLevelButton*>(watched)) {
        // Qt sends a double click event in place of the second press, so both restart the clock
        // that scrollToCardWhenFree() reads.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            m_pressed = button;
            m_pressedAt.start();
        } else if (event->type() == QEvent::Leave && button == m_pressed) {
            // The pointer is off the level it chose: the list may move now.
            m_pressed = nullptr;
            // Only a move that is already waiting is brought forward. If the write is still
            // running, clearing m_pressed is enough for the later move to start without a wait.
            if (m_scrollWait.isActive()) {
                m_scrollWait.stop();
                scrollToCard(m_scrollTo);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Left and right move by one level and stop at the ends of the criterion; up and down move by a
// whole row and go on into the neighbouring card. With five levels in three columns, down from
// index 1 leads to 4, while down from index 2 would be 5, past the end, and so enters the next
// card.
void RubricAssessView::moveFocus(RubricLevelButton* from, int key) {
    int cardIndex = -1;
    int buttonIndex = -1;
    for (int c = 0; c < m_cards.size() && cardIndex < 0; ++c) {
        const int b = int(m_cards[c]->grid()->buttons().indexOf(from));
        if (b >= 0) {
            cardIndex = c;
            buttonIndex = b;
        }
    }
    // The button belongs to none of the current cards, so there is no place to move from.
    if (cardIndex < 0)
        return;
    const QList<RubricLevelButton*>& buttons = m_cards[cardIndex]->grid()->buttons();
    const int columns = m_cards[cardIndex]->grid()->columns();
    RubricLevelButton* target = nullptr;
    if (key == Qt::Key_Left && buttonIndex > 0)
        target = buttons[buttonIndex - 1];
    else if (key == Qt::Key_Right && buttonIndex + 1 < buttons.size())
        target = buttons[buttonIndex + 1];
    else if (key == Qt::Key_Down && buttonIndex + columns < buttons.size())
        target = buttons[buttonIndex + columns];
    else if (key == Qt::Key_Up && buttonIndex - columns >= 0)
        target = buttons[buttonIndex - columns];
    else if ((key == Qt::Key_Down && cardIndex + 1 < m_cards.size()) ||
             (key == Qt::Key_Up && cardIndex > 0)) {
        // Past the last row (or the first), to the same column of the next (or previous) criterion.
        const RubricLevelGrid* other = m_cards[key == Qt::Key_Down ? cardIndex + 1 : cardIndex - 1]->grid();
        const int n = int(other->buttons().size());
        const int column = buttonIndex % std::max(1, columns);
        const int otherColumns = std::max(1, other->columns());
        // Down enters the first row and up the last. With five levels in three columns the last
        // row starts at (4 / 3) * 3 = 3; coming from column 2 gives 5, which is held to the last
        // level, 4.
        const int rowStart = key == Qt::Key_Down ? 0 : ((n - 1) / otherColumns) * otherColumns;
        if (n > 0)
            target = other->buttons()[std::min(n - 1, rowStart + column)];
    }
    // There is nowhere to go, or the levels are disabled by a special mark; the focus stays where
    // it is.
    if (!target || !target->isEnabled())
        return;
    target->setFocus(Qt::TabFocusReason);
    m_scroll->ensureWidgetVisible(target, 16, 16);
}

// Writes the pressed level, or no level if it was already the chosen one, which takes the choice
// off. The level is taken by value because the coroutine may outlast the signal that passed it.
QCoro::Task<void> RubricAssessView::choose(int index, RubricLevel level) {
    if (index < 0 || index >= m_data.detail.criteria.size())
        co_return;
    const qint64 criterionId = m_data.detail.criteria[index].id;
    const bool already =
        m_data.choices.contains(criterionId) && m_data.choices.value(criterionId) == level.id;
    const std::optional<qint64> levelId = already ? std::nullopt : std::optional(level.id);
    // The ids are copied before the first await: by the time the write runs, the snapshot may have
    // changed or the view may be gone.
    const qint64 activityId = m_data.activity.id;
    const qint64 studentId = m_data.student.id;
    AppScope* scope = &m_scope;
    AsyncAction write = [scope, activityId, criterionId, levelId, studentId] {
        return runWrite(scope, [=](Db& db) {
            RubricsRepository::setAssessment(db, activityId, criterionId, levelId, studentId);
        });
    };
    QPointer<RubricAssessView> self(this);
    // A move to the next criterion still waiting is for an earlier choice.
    m_scrollWait.stop();
    auto writing = rubricsTryWrite(this, write);
    const bool written = co_await writing;
    // A failed write or a removed choice leaves the list in place. The view is checked before its
    // data is read, and the index again because the criteria may have changed meanwhile. With
    // three criteria, a choice at index 2 stops here, as there is no next one.
    if (!written || already || !self || index + 1 >= self->m_data.detail.criteria.size())
        co_return;
    const qint64 nextId = self->m_data.detail.criteria[index + 1].id;
    self->scrollToCardWhenFree(nextId);
    // The focus follows to the next criterion, on its chosen level (or its first), when it was on
    // the criterion just answered.
    RubricCriterionCard* from = self->card(criterionId);
    RubricCriterionCard* next = self->card(nextId);
    // With no focus at all, or with it inside the answered card, the focus may move. If the user
    // has gone elsewhere during the write, it is left alone.
    QWidget* focus = QApplication::focusWidget();
    if (from == nullptr || next == nullptr ||
        (focus != nullptr && focus != from && !from->isAncestorOf(focus)))
        co_return;
    const QList<RubricLevelButton*>& buttons = next->grid()->buttons();
    RubricLevelButton* target = nullptr;
    for (RubricLevelButton* b : buttons)
        if (b->isSelected())
            target = b;
    if (target == nullptr && !buttons.isEmpty())
        target = buttons.first();
    // A special mark may have disabled the levels by now, and then none of them should take the
    // focus.
    if (target != nullptr && target->isEnabled())
        target->setFocus(Qt::TabFocusReason);
}

void RubricAssessView::scrollToCardWhenFree(qint64 criterionId) {
    // A choice made with the pointer, which still rests on the level: the list moves once the
    // pointer has left it, or once a double click's second press can no longer come, so that such a
    // press lands on the level it was meant for and not on the next criterion moving up under it.
    const int interval = QApplication::doubleClickInterval();
    // With a double click interval of 400 ms, a press 500 ms ago makes the list wait up to 400 ms
    // more, and one 900 ms ago does not hold it. The limit also keeps an old press from delaying a
    // choice made later with the keyboard. Starting the timer again restarts the wait for the
    // newest target.
    if (m_pressed != nullptr && m_pressedAt.isValid() && m_pressedAt.elapsed() < 2 * interval) {
        m_scrollTo = criterionId;
        m_scrollWait.start(interval);
        return;
    }
    scrollToCard(criterionId);
}

// Glides the card to its resting place, and does nothing if the card is gone or not on screen.
void RubricAssessView::scrollToCard(qint64 criterionId) {
    RubricCriterionCard* next = card(criterionId);
    if (!next || !next->isVisible())
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Where the card rests, 5 % down the list, measured on every step: the choice just written may
    // still change the page's layout while the list moves.
    const auto target = [this, bar, criterionId]() -> std::optional<int> {
        // Looked up by id on each step, because a rebuild during the animation replaces the cards
        // and a stored pointer would be stale.
        RubricCriterionCard* c = card(criterionId);
        if (!c)
            return std::nullopt;
        const int top = c->mapTo(m_column, QPoint(0, 0)).y();
        // For a card at 500 in a viewport 600 high the target is 500 - 30 = 470. If the bar ends
        // at 400, the target is 400, so a card near the end rests lower down.
        return std::clamp(int(std::lround(top - 0.05 * m_scroll->viewport()->height())), bar->minimum(),
                          bar->maximum());
    };
    // An earlier move is stopped first, or two animations would set the same scroll bar to
    // different places.
    if (m_scrolling)
        m_scrolling->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Animates a fraction from 0 to 1 instead of the scroll position, so the end can shift while
    // the move is under way.
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const int start = bar->value();
    connect(animation, &QVariantAnimation::valueChanged, this,
            [animation, bar, start, target](const QVariant& v) {
                const std::optional<int> end = target();
                if (!end) {
                    animation->stop();
                    return;
                }
                // From 100 towards 470, half of the eased way is 100 + 185 = 285. If the target
                // shifts, the next step simply aims at the new one.
                bar->setValue(start + int(std::lround((*end - start) * v.toDouble())));
            });
    m_scrolling = animation;
    // The animation deletes itself when it ends or is stopped, including the stop above when the
    // card has gone.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Pressing the mark that is already on returns the grade to normal; pressing the other one
// switches directly to it. The buttons change once the new grade comes back through setData().
QCoro::Task<void> RubricAssessView::toggleStatus(GradeStatus status) {
    const GradeStatus current = rubricAssessFigures(m_data).status;
    const GradeStatus target = status == current ? GradeStatus::normal : status;
    const QString comment = m_data.grade ? m_data.grade->comment : QString();
    // The comment already on the grade goes along with the new status, unchanged; one made only of
    // spaces is passed as none.
    const std::optional<QString> kept = comment.trimmed().isEmpty() ? std::nullopt : std::optional(comment);
    const qint64 activityId = m_data.activity.id;
    const qint64 studentId = m_data.student.id;
    AppScope* scope = &m_scope;
    AsyncAction write = [scope, activityId, studentId, target, kept] {
        return runWrite(scope, [=](Db& db) {
            GradebookRepository::setGrade(db, activityId, studentId, std::nullopt, target, kept);
        });
    };
    auto writing = rubricsTryWrite(this, write);
    co_await writing;
}

QCoro::Task<void> RubricAssessView::clear() {
    // Taken before anything is erased, because the snapshot will no longer hold these choices once
    // the write comes back. The undo restores from this copy.
    const QMap<qint64, qint64> copy = m_data.choices;
    const qint64 activityId = m_data.activity.id;
    const qint64 studentId = m_data.student.id;
    AppScope* scope = &m_scope;
    const AppLocalizations& l10n = AppLocalizations::of(this);
    QPointer<RubricAssessView> self(this);
    auto asking = confirmDialog(this, QStringLiteral("Esborra"), QStringLiteral("Vols esborrar l'avaluació?"),
                                true, l10n.rubricsClearAssessmentBody(fullName(m_data.student)));
    const bool confirmed = co_await asking;
    // The page may have closed while the dialog was open; nothing is erased then, even if the
    // answer was yes.
    if (!confirmed || !self)
        co_return;
    AsyncAction write = [scope, activityId, studentId] {
        return runWrite(
            scope, [=](Db& db) { RubricsRepository::clearStudentAssessment(db, activityId, studentId); });
    };
    auto writing = rubricsTryWrite(this, write);
    const bool written = co_await writing;
    // After a failed write there is nothing to undo, and without the page there is no place to
    // show the message.
    if (!written || !self)
        co_return;
    // The undo outlives the page; a failure of it is shown like every other failed undo.
    AsyncAction undo = [scope, activityId, studentId, copy] {
        return runWrite(scope,
                        [=](Db& db) { RubricsQueries::restoreAssessment(db, activityId, studentId, copy); });
    };
    // Held as a guarded pointer, because the undo may be pressed after the messenger has gone. The
    // undo itself captures the scope, the ids and the copied choices, but not the view.
    QPointer<SnackMessenger> messenger = SnackMessenger::of(self);
    showSnack(self, QStringLiteral("Avaluació esborrada"), undoActionOn(messenger, l10n, undo));
}

void RubricAssessView::goToStudent(qint64 studentId) {
    // Replaces the page instead of pushing a new one, so going back leads to where the assessment
    // was opened from and not through each student visited.
    if (Router* router = Router::of(this))
        router->replace(location::rubricAssess(m_data.groupId, m_data.activity.id, studentId));
}

} // namespace brevalo
