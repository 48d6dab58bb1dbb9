/*
 * Builds the rows in which an activity's marks are entered and the statistics card that goes with
 * them. A numeric row sends its field's text through parseGradeInput, hands the result to the
 * commit callback in a detached coroutine, and gets the stored grade back through setData. The
 * last text taken over or sent, m_lastText, tells whether there is something to save, and commit,
 * save, setData and the destructor depend on it. A rubric row edits nothing itself: it shows the
 * state and score, and reports taps and menu choices. Both row types share the helpers for the
 * name column, the PI controls and the menu, which is rebuilt on each setData.
 */
#include "features/grades/grade_rows.h"

#include "base/format.h"
#include "base/text.h"
#include "features/grades/grid_columns.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace brevalo {

namespace {

QCheckBox* piCheckBox(const Student& student, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QStringLiteral("pi-%1").arg(student.id));
    box->setToolTip(QStringLiteral("Avaluació amb les seves competències pròpies (PI)"));
    box->setAccessibleName(catalan().gradebookPiCheckboxLabel(listName(student)));
    box->hide();
    return box;
}

// The PI names kept on their label, of which its link is written.
const char* const kPiText = "brevaloPiText";

// A link, so that a click or the keyboard opens the choice. Its colour is written into the text:
// a change of theme writes it again.
void writePiLink(QLabel* label) {
    // The text is empty until showPi has stored one, so a theme change before that writes nothing.
    // Names are escaped because the label shows rich text: a name with "<" in it would otherwise
    // be read as markup.
    const QString text = label->property(kPiText).toString();
    if (text.isEmpty())
        return;
    label->setText(QStringLiteral("<a href=\"pi\" style=\"color: %1; text-decoration: none\">%2</a>")
                       .arg(currentTheme().scheme.primary.name(), text.toHtmlEscaped()));
}

// The colour of a rubric row's score, of the score kept on its label.
void colourRowScore(QWidget* label) {
    // An invalid variant stands for "no score", which must stay distinct from a score of 0.
    const QVariant score = label->property("brevaloColorScore");
    setTextColor(label,
                 scoreTextColor(currentTheme(),
                                score.isValid() ? std::optional<double>(score.toDouble()) : std::nullopt));
}

// Shows the PI box and label of a mark (or hides them without one).
void showPi(QCheckBox* box, QLabel* label, const std::optional<PiMark>& pi) {
    // Runs at each update of a row, so the earlier handlers have to go first; otherwise after
    // three updates one click would call toggle three times. This comes before the early return,
    // so a row that loses its mark also loses its handler.
    QObject::disconnect(box, &QCheckBox::clicked, nullptr, nullptr);
    box->setVisible(pi.has_value());
    label->setVisible(pi && !pi->names.isEmpty());
    if (!pi)
        return;
    // Setting the state from code does not emit clicked, so filling the box does not call toggle.
    box->setChecked(!pi->names.isEmpty());
    QObject::connect(box, &QCheckBox::clicked, box, [toggle = pi->toggle] {
        if (toggle)
            toggle();
    });
    const QString text = catalan().gradebookPiEvaluatedWith(pi->names.join(QStringLiteral(", ")));
    label->setProperty(kPiText, text);
    writePiLink(label);
    label->setAccessibleName(text);
    QObject::disconnect(label, &QLabel::linkActivated, nullptr, nullptr);
    QObject::connect(label, &QLabel::linkActivated, label, [choose = pi->choose] {
        if (choose)
            choose();
    });
}

QLabel* piLabel(QWidget* parent) {
    auto* label = textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::primary},
                            parent, QStringLiteral("pi-label"));
    label->setCursor(Qt::PointingHandCursor);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->hide();
    followTheme(label, [](QWidget* w) { writePiLink(static_cast<QLabel*>(w)); });
    return label;
}

// Swaps the menu button inside its host, leaving the row's own layout untouched. The host must
// already have a layout, as menuHost gives it.
void replaceMenu(QWidget* host, const std::optional<Grade>& grade, bool clearEnabled,
                 const std::function<void(GradeRowAction)>& onAction) {
    auto* layout = host->layout();
    bool hadFocus = false;
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Asks the window for its focus widget instead of calling hasFocus(), which would be false
        // while a popup or dialog is the active window although the button is still where the
        // focus returns. It has to be read before the button is deleted.
        if (QWidget* old = item->widget(); old != nullptr && old->window()->focusWidget() == old)
            hadFocus = true;
        delete item->widget();
        delete item;
    }
    QToolButton* menu = gradeRowMenu(grade, clearEnabled, onAction, host);
    layout->addWidget(menu);
    // A menu rebuilt under the focus (its own choice changed the mark, or its comment dialog gave the
    // focus back to it) keeps the focus, instead of leaving it nowhere.
    if (hadFocus && host->isVisible()) {
        // A widget added to the layout of a visible parent is otherwise shown only when the event
        // loop runs again, so it is shown here for setFocus to act at once.
        menu->show();
        menu->setFocus(Qt::OtherFocusReason);
    }
}

// A row's avatar and name, with the column under the name for the row's other lines.
std::pair<QHBoxLayout*, QVBoxLayout*> studentRowLayout(QWidget* rowWidget, const Student& student,
                                                       int margin) {
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, margin, 0, margin);
    row->setSpacing(12);
    row->addWidget(new StudentAvatar(student.id, student.firstName, student.lastName, 18, rowWidget), 0,
                   Qt::AlignVCenter);
    // This column is not in the row yet. The caller adds its further lines and then puts it into
    // the row with a stretch of 1, which keeps the controls added after it at the right edge.
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(textLabel(listName(student), {.style = &TextStyles::bodyLarge}, rowWidget,
                               QStringLiteral("row-name")));
    return {row, texts};
}

// An empty, marginless holder with a layout, so that its content can be replaced while its place
// in the row stays. The statistics card uses one for the average badge too.
QWidget* menuHost(QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    return host;
}

} // namespace

// Takes the callback and the input by value, so the coroutine owns what it needs after the row
// that started it is destroyed. The call itself stands inside the try, so an exception thrown
// before the first suspension is swallowed as well.
QCoro::Task<void> commitIgnoringFailure(NumericGradeRow::Commit commitAction, GradeInput input) {
    try {
        auto saving = commitAction(input);
        co_await saving;
    } catch (...) {
        // Nothing is left on screen to tell.
    }
}

QToolButton* gradeRowMenu(const std::optional<Grade>& grade, bool clearEnabled,
                          std::function<void(GradeRowAction)> onAction, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("grade-row-menu"));
    button->setIcon(symbolIcon(QStringLiteral("more_vert"), &ColorScheme::onSurfaceVariant));
    button->setToolTip(QStringLiteral("Més opcions"));
    button->setAccessibleName(QStringLiteral("Més opcions"));
    button->setFixedSize(40, 40);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    // A student without a grade counts as normal, which leaves both status entries unticked.
    const GradeStatus status = grade ? grade->status : GradeStatus::normal;
    struct Entry {
        QString label;
        QString symbol;
        GradeRowAction action;
        bool checked;
        bool enabled;
    };
    const Entry entries[] = {
        {QStringLiteral("No presentat"), QStringLiteral("block"), GradeRowAction::notSubmitted,
         status == GradeStatus::notSubmitted, true},
        {QStringLiteral("Exempt"), QStringLiteral("do_not_disturb_on"), GradeRowAction::exempt,
         status == GradeStatus::exempt, true},
        {QStringLiteral("Esborra"), QStringLiteral("backspace"), GradeRowAction::clear, false, clearEnabled},
        {QStringLiteral("Comentari"), QStringLiteral("chat_bubble"), GradeRowAction::comment, false, true},
    };
    for (const Entry& e : entries) {
        QAction* action = menu->addAction(symbolIcon(e.symbol, &ColorScheme::onSurfaceVariant), e.label);
        // An entry can be ticked only when it already is, so choosing another one does not tick it
        // here. The new tick appears when setData rebuilds the menu from the stored grade.
        action->setCheckable(e.checked);
        action->setChecked(e.checked);
        action->setEnabled(e.enabled);
        QObject::connect(action, &QAction::triggered, button, [onAction, a = e.action] { onAction(a); });
    }
    button->setMenu(menu);
    return button;
}

// ---- numeric row --------------------------------------------------------------------------------------

NumericGradeRow::NumericGradeRow(const Student& student, double maxScore, bool last, Commit commit,
                                 std::function<void()> next, std::function<void(GradeRowAction)> menu,
                                 QWidget* parent)
    : QWidget(parent), m_student(student), m_max(maxScore), m_commit(std::move(commit)),
      m_next(std::move(next)), m_menuAction(std::move(menu)) {
    setObjectName(QStringLiteral("numeric-%1").arg(student.id));
    auto [row, texts] = studentRowLayout(this, student, 8);
    m_piLabel = piLabel(this);
    texts->addWidget(m_piLabel);
    m_line = textLabel(QString(), {.style = &TextStyles::bodySmall}, this, QStringLiteral("row-line"));
    m_line->hide();
    texts->addWidget(m_line);
    m_comment = textLabel(
        QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
        this, QStringLiteral("row-comment"));
    m_comment->hide();
    texts->addWidget(m_comment);
    row->addLayout(texts, 1);
    m_piBox = piCheckBox(student, this);
    row->addWidget(m_piBox, 0, Qt::AlignVCenter);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("grade-field-%1").arg(student.id));
    m_field->setAccessibleName(listName(student));
    m_field->setFixedWidth(96);
    m_field->setMinimumHeight(44);
    m_field->setAlignment(Qt::AlignCenter);
    QFont font = currentTheme().text.titleMedium;
    font.setBold(true);
    m_field->setFont(font);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (maxScore != 10) {
        // The maximum stands inside the field at its right end, beside the mark, never in its place.
        m_suffix = textLabel(
            catalan().gradebookOutOfShort(formatNumber(maxScore)),
            {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
            m_field, QStringLiteral("grade-suffix"));
        m_suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The label needs its final size before its width is read for the text margin. That margin
        // keeps a long mark from running under the maximum.
        m_suffix->adjustSize();
        m_field->setTextMargins(0, 0, m_suffix->width() + kSuffixGap, 0);
        placeSuffix();
    }
    m_field->setProperty("enterKeyType", last ? QStringLiteral("done") : QStringLiteral("next"));
    // The row watches the field for three things: resizing, losing the focus and the Enter keys.
    m_field->installEventFilter(this);
    // The colours of the mark and of the line under it are the theme's.
    connect(&ThemeSignals::instance(), &ThemeSignals::changed, this, [this] { refreshLines(); });
    // textEdited is emitted for the user's typing and not for setText, so this clears an error as
    // soon as the text is being corrected and stays out of the way of setData.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        if (m_error)
            setError(std::nullopt);
    });
    row->addWidget(m_field, 0, Qt::AlignVCenter);
    m_menuHost = menuHost(this);
    row->addWidget(m_menuHost, 0, Qt::AlignVCenter);
    // Gives the row a menu before its first setData, with Clear disabled as there is no mark yet.
    replaceMenu(m_menuHost, std::nullopt, false, m_menuAction);
    // Saves when the application goes to the background while the field has the focus. The commit
    // is quiet, so a half-typed mark does not come back as an error. The explicit this-> is needed
    // because the constructor's parameter of the same name hides the method.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_field->hasFocus())
            this->commit(true);
    });
}

NumericGradeRow::~NumericGradeRow() {
    // The page is closing or the row leaves the list: what was typed is saved, failures ignored.
    const QString text = m_field->text();
    // Equal texts mean the value is stored or a save for it is already under way. After a failed
    // save m_lastText is back at the earlier text, so the mark is tried once more here. The field
    // can still be read, as child widgets are destroyed after this body.
    if (text == m_lastText || !m_commit)
        return;
    const GradeInput input = parseGradeInput(text, m_max);
    if (input.isInvalid())
        return;
    runDetached(commitIgnoringFailure(m_commit, input));
}

// Takes over what is stored. The field is rewritten only when the grade differs from the last one
// or on the first call, so an update that merely changes the equivalent or the PI mark leaves the
// typed text alone.
void NumericGradeRow::setData(const std::optional<Grade>& grade, std::optional<double> equivalent,
                              std::optional<PiMark> pi) {
    const bool changed = !m_filled || grade != m_grade;
    m_grade = grade;
    m_equivalent = equivalent;
    m_pi = std::move(pi);
    if (changed) {
        const QString text = gradeFieldText(grade);
        // Example: the field had "6", the user has typed "7" and a stored 8 arrives. The field
        // keeps "7" and m_lastText becomes "8", so the next commit sees a difference and saves the
        // 7. Without the focus, or with nothing typed, the field takes the stored text and drops
        // its error.
        if (m_filled && m_field->hasFocus() && m_field->text() != m_lastText) {
            // The teacher is typing: the stored value only becomes the last text.
            m_lastText = text;
        } else {
            m_field->setText(text);
            m_lastText = text;
            setError(std::nullopt);
        }
        m_filled = true;
    }
    const bool clearEnabled = grade && gradeMarkOf(grade)->marked();
    replaceMenu(m_menuHost, grade, clearEnabled, m_menuAction);
    showPi(m_piBox, m_piLabel, m_pi);
    refreshLines();
}

// The line serves errors as well as equivalents, hence the check of m_error. isHidden() tells
// whether the line itself was hidden; isVisible() would also be false while the window is not
// shown yet.
QString NumericGradeRow::equivalentText() const {
    return !m_line->isHidden() && !m_error ? m_line->text() : QString();
}

// Redraws everything that depends on the grade, the error or the theme, so it can be called after
// a change to one of them. The line under the name has one place for two messages and the error
// wins. A mark out of 10 gets no equivalent line, since it would repeat the mark.
void NumericGradeRow::refreshLines() {
    const AppTheme& theme = currentTheme();
    const bool scored = m_grade && m_grade->status == GradeStatus::normal && m_grade->score && m_equivalent;
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text,
                          scored ? scoreTextColor(theme, m_equivalent) : theme.scheme.onSurface);
    m_field->setPalette(fieldPalette);
    m_field->setProperty("error", m_error.has_value());
    // Changing a dynamic property does not make a style sheet match its selectors again; taking
    // the style off and putting it back does.
    m_field->style()->unpolish(m_field);
    m_field->style()->polish(m_field);
    QPalette linePalette = m_line->palette();
    if (m_error) {
        m_line->setText(*m_error);
        linePalette.setColor(QPalette::WindowText, theme.scheme.error);
        m_line->show();
    } else if (m_max != 10 && scored) {
        m_line->setText(catalan().gradebookEntryEquivalent(formatScore(m_equivalent)));
        linePalette.setColor(QPalette::WindowText, scoreTextColor(theme, m_equivalent));
        m_line->show();
    } else {
        m_line->hide();
    }
    m_line->setPalette(linePalette);
    // A comment made of blanks counts as none.
    const QString comment = m_grade ? m_grade->comment.trimmed() : QString();
    m_comment->setVisible(!comment.isEmpty());
    m_comment->setText(QStringLiteral("💬 ") + comment);
    m_comment->setToolTip(comment);
}

void NumericGradeRow::setError(std::optional<QString> text) {
    m_error = std::move(text);
    refreshLines();
}

// Checks the text and starts a save if it has changed, without waiting for the result: "accepted"
// means the input is valid, not that it is stored. Refused input leaves m_lastText as it was, so
// the text still counts as unsaved. With quiet set, no error is shown.
NumericGradeRow::CommitResult NumericGradeRow::commit(bool quiet) {
    const QString text = m_field->text();
    const GradeInput input = parseGradeInput(text, m_max);
    if (input.isInvalid()) {
        if (!quiet)
            setError(gradeInputErrorText(input.error, m_max));
        return CommitResult::refused;
    }
    // Comes before the comparison below, so that typing the old value back also clears the error.
    if (m_error)
        setError(std::nullopt);
    if (text == m_lastText)
        return CommitResult::accepted;
    const QString previousLast = m_lastText;
    // Set before the save is started, because Enter is usually followed by a second commit: the
    // focus moves on, FocusOut commits again, and the equal texts end it there. Set later, the
    // same mark would be sent twice.
    m_lastText = text;
    runDetached(save(input, previousLast));
    return CommitResult::accepted;
}

// Runs detached, so the row may be gone when the await ends: the callback is copied into the
// coroutine, and self is tested before the row is touched. On failure m_lastText goes back to the
// earlier text, so the next commit sends the same mark again instead of taking it for saved.
QCoro::Task<void> NumericGradeRow::save(GradeInput input, QString previousLast) {
    QPointer<NumericGradeRow> self(this);
    const Commit commitAction = m_commit;
    try {
        auto saving = commitAction(input);
        co_await saving;
    } catch (...) {
        if (!self)
            co_return;
        self->m_lastText = previousLast;
        self->setError(catalan().gradebookSaveFailed());
    }
}

void NumericGradeRow::placeSuffix() {
    if (m_suffix == nullptr)
        return;
    // Uses the same gap as the text margin set in the constructor. In a field 44 high, a label 16
    // high starts at (44 - 16) / 2 = 14.
    m_suffix->move(m_field->width() - m_suffix->width() - kSuffixGap,
                   (m_field->height() - m_suffix->height()) / 2);
}

bool NumericGradeRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        if (event->type() == QEvent::Resize)
            placeSuffix();
        // The event is not consumed, so the field still does its own work on losing the focus.
        if (event->type() == QEvent::FocusOut)
            commit();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Unchanged text is accepted too, so Enter can walk down the list without saving
                // anything. A refused mark keeps the focus here with its error showing. Returning
                // true keeps the key from the field and from the row's parents.
                if (commit() == CommitResult::accepted && m_next)
                    m_next();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A press that reaches the row itself, beside its controls, puts the cursor into the field.
void NumericGradeRow::mousePressEvent(QMouseEvent* event) {
    m_field->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

// ---- rubric row ---------------------------------------------------------------------------------------

RubricGradeRow::RubricGradeRow(const Student& student, std::function<void()> tap,
                               std::function<void(GradeRowAction)> menu, QWidget* parent)
    : QWidget(parent), m_student(student), m_tap(std::move(tap)), m_menuAction(std::move(menu)) {
    setObjectName(QStringLiteral("rubric-%1").arg(student.id));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    setAccessibleName(listName(student));
    auto [row, texts] = studentRowLayout(this, student, 4);
    m_state = textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                        this, QStringLiteral("row-state"));
    texts->addWidget(m_state);
    m_piLabel = piLabel(this);
    texts->addWidget(m_piLabel);
    row->addLayout(texts, 1);
    m_piBox = piCheckBox(student, this);
    row->addWidget(m_piBox, 0, Qt::AlignVCenter);
    m_score = textLabel(QString(), {.style = &TextStyles::titleMedium, .bold = true}, this,
                        QStringLiteral("row-score"));
    // The score's colour depends on its value as well as on the theme, so it is worked out again
    // from the value kept on the label when the theme changes.
    followTheme(m_score, colourRowScore);
    row->addWidget(m_score, 0, Qt::AlignVCenter);
    // Stays empty until the first setData, which puts the menu in.
    m_menuHost = menuHost(this);
    row->addWidget(m_menuHost, 0, Qt::AlignVCenter);
}

// The status goes before the rubric: an exempt student with 3 of 5 criteria assessed reads
// "Exempt", not the count. With a normal status, a missing rubric result and one with nothing
// assessed read the same.
void RubricGradeRow::setData(const std::optional<Grade>& grade, const std::optional<RubricResult>& rubric,
                             std::optional<double> equivalent, std::optional<PiMark> pi) {
    QString state;
    const GradeStatus status = grade ? grade->status : GradeStatus::normal;
    if (status == GradeStatus::notSubmitted)
        state = QStringLiteral("No presentat");
    else if (status == GradeStatus::exempt)
        state = QStringLiteral("Exempt");
    else if (!rubric || rubric->assessed == 0)
        state = QStringLiteral("Sense avaluar");
    else
        state = catalan().gradebookEntryCriteria(rubric->assessed, rubric->total);
    const GradeCellView view = gradeCellView(grade, equivalent, rubric, ActivityType::rubric);
    m_state->setText(view.partial ? QStringLiteral("🕒 ") + state : state);
    m_score->setText(view.text.isEmpty() ? kMissingValue : view.text);
    // Must be stored before colourRowScore, which reads it back. An invalid variant removes the
    // property, so a row that loses its score does not keep the old colour.
    m_score->setProperty("brevaloColorScore", view.colorScore ? QVariant(*view.colorScore) : QVariant());
    colourRowScore(m_score);
    replaceMenu(m_menuHost, grade, hasMark(grade, rubric), m_menuAction);
    showPi(m_piBox, m_piLabel, pi);
}

QString RubricGradeRow::stateText() const {
    return m_state->text();
}

QString RubricGradeRow::scoreText() const {
    return m_score->text();
}

void RubricGradeRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
        m_tap();
}

// Gives the keyboard the same way in as a click. Other keys go to the base class, which lets them
// travel on to the parent.
void RubricGradeRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_tap) {
        m_tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Draws nothing but the focus ring. The inset of 1 keeps the 2-wide pen inside the widget.
void RubricGradeRow::paintEvent(QPaintEvent*) {
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setPen(QPen(currentTheme().scheme.primary, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

// ---- statistics card --------------------------------------------------------------------------------

GradeEntryStats::GradeEntryStats(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grade-entry-stats"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto* first = new QHBoxLayout();
    m_graded = textLabel(QString(), {.style = &TextStyles::titleSmall}, this, QStringLiteral("stats-graded"));
    first->addWidget(m_graded, 1);
    first->addWidget(textLabel(QStringLiteral("Mitjana"), {.style = &TextStyles::bodyMedium}, this));
    m_badgeHost = menuHost(this);
    first->addWidget(m_badgeHost);
    column->addLayout(first);
    m_chips = new QWidget(this);
    // No pointer is kept: the layout belongs to m_chips and setData gets it back through layout().
    new FlowLayout(m_chips, 6);
    column->addWidget(m_chips);
    m_hint = textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                       this, QStringLiteral("stats-hint"));
    column->addWidget(m_hint);
}

QString GradeEntryStats::gradedText() const {
    return m_graded->text();
}

void GradeEntryStats::setData(int graded, int total, std::optional<double> average, const LevelCounts& levels,
                              GradeScale scale, const QString& hint) {
    const AppLocalizations& l10n = catalan();
    m_graded->setText(l10n.gradebookEntryGraded(graded, deNumber(total)));
    QLayout* badgeLayout = m_badgeHost->layout();
    // The badge and the chips are made anew on each call, so the old ones are deleted at once and
    // do not show beside the new.
    while (QLayoutItem* item = badgeLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* badge = new ScoreBadge(average, scale, false, true, false, m_badgeHost);
    badge->setObjectName(QStringLiteral("stats-average"));
    badgeLayout->addWidget(badge);
    QLayout* chips = m_chips->layout();
    while (QLayoutItem* item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_chipTexts.clear();
    // Decides for the chips as a group. Counts of 0, 2 and 1 show three chips, the zero included;
    // counts of 0, 0 and 0 hide all three and leave m_chipTexts empty.
    bool any = false;
    for (const auto& [level, count] : levels)
        any = any || count > 0;
    // The chips are laid out also before the first mark, hidden in their place, so that the first
    // mark saved does not push the rows below down under the pointer.
    for (const auto& [level, count] : levels) {
        const QColor colour = AppColors::score(levelMinScore(level));
        const QString text = l10n.gradebookEntryLevelCount(levelCode(level), count);
        auto* chip = new QLabel(text, m_chips);
        chip->setObjectName(QStringLiteral("level-chip"));
        chip->setToolTip(levelLabel(level));
        // The level's colour is captured by value, while the ink is worked out from the current
        // brightness, so the whole style sheet is written again when the theme changes.
        followTheme(chip, [colour](QWidget* w) {
            const QColor ink = readableScoreColor(colour, currentTheme().brightness);
            const QColor fill = withAlpha(colour, 0.12);
            const QColor border = withAlpha(colour, 0.4);
            // The colours are written with their alpha part; the plain name() would drop it and
            // turn the pale fill and border solid.
            w->setStyleSheet(
                QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: "
                               "8px; padding: 3px 10px; font-weight: bold; }")
                    .arg(ink.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                         border.name(QColor::HexArgb)));
        });
        keepPlaceWhenHidden(chip);
        chip->setVisible(any);
        chips->addWidget(chip);
        if (any)
            m_chipTexts << text;
    }
    m_hint->setText(hint);
}

void GradeEntryStats::paintEvent(QPaintEvent*) {
    const ColorScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace brevalo
