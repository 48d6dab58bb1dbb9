#include "features/grades/quick_grade_sheet.h"

#include "base/format.h"
#include "base/text.h"
#include "base/while_alive.h"
#include "features/grades/grades_values.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

namespace {

// The least width of the row that holds the field and "Desa i següent" side by side.
constexpr int kQuickFieldSideBySideWidth = 260;

QString inputLabel(const GradeInput& input) {
    switch (input.kind) {
    case GradeInputKind::score:
        return formatNumber(input.score);
    case GradeInputKind::status:
        return input.status == GradeStatus::exempt ? QStringLiteral("Exempt")
                                                   : QStringLiteral("No presentat");
    default:
        return QStringLiteral("Sense nota");
    }
}

QToolButton* stepButton(const QString& symbol, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol, &ColorScheme::onSurface));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(48, 48);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* mutedLabel(QWidget* parent, const QString& name) {
    return textLabel(QString(), TextLook{&TextStyles::bodySmall, &ColorScheme::onSurfaceVariant, false},
                     parent, name);
}

} // namespace

QuickGradeSheet::QuickGradeSheet(AppScope& scope, const Activity& activity, qint64 groupId,
                                 qint64 startStudentId, const QList<Student>& students, qint64 termId,
                                 QWidget* context)
    : BottomSheet(context, Options{592, std::nullopt, 0.3, 0.95, true}), m_scope(scope),
      m_actions(gradeActions(scope)), m_activity(activity), m_groupId(groupId), m_students(students),
      m_current(startStudentId) {
    setObjectName(QStringLiteral("quick-grade-sheet"));
    for (const Student& s : students)
        m_order << s.id;
    m_results = scope.watch<GroupTermResultsValue>({groupId, termId});
    connect(m_results.get(), &LiveBase::changed, this, &QuickGradeSheet::refresh);
    build();
    refresh();
}

QuickGradeSheet::~QuickGradeSheet() = default;

const Student* QuickGradeSheet::student(qint64 id) const {
    for (const Student& s : m_students)
        if (s.id == id)
            return &s;
    return nullptr;
}

std::optional<Grade> QuickGradeSheet::storedGrade() const {
    if (!m_results->hasValue() || !m_results->value()->has_value())
        return std::nullopt;
    return (*m_results->value())->grade(m_activity.id, m_current);
}

void QuickGradeSheet::build() {
    const AppLocalizations& l10n = catalan();
    auto* layout = contentLayout();
    // The sheet is as tall as its content at its width (contentHeightForWidth); in a window too low
    // for all of it the content scrolls, and its keys keep their size.
    m_scroll = seeThroughScrollArea(panel());
    m_scroll->setObjectName(QStringLiteral("quick-scroll"));
    keepClearOfScrollBar(m_scroll);
    auto* body = new QWidget();
    body->setAutoFillBackground(false);
    // As wide as the sheet, never wider: it scrolls up and down only.
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_body = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(12);
    m_scroll->setWidget(body);
    layout->addWidget(m_scroll);

    // Header.
    auto* header = new QHBoxLayout();
    auto* prev = stepButton(QStringLiteral("chevron_left"), QStringLiteral("Alumne anterior"),
                            QStringLiteral("quick-previous"), body);
    auto* next = stepButton(QStringLiteral("chevron_right"), QStringLiteral("Alumne següent"),
                            QStringLiteral("quick-next"), body);
    connect(prev, &QToolButton::clicked, this, [this] {
        if (const auto id = previousStudentId(m_order, m_current))
            goTo(*id);
    });
    connect(next, &QToolButton::clicked, this, [this] {
        if (const auto id = nextStudentId(m_order, m_current))
            goTo(*id);
    });
    header->addWidget(prev);
    auto* middle = new QVBoxLayout();
    middle->setSpacing(2);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    m_avatarHost = new QWidget(body);
    m_avatarHost->setFixedSize(32, 32);
    new QHBoxLayout(m_avatarHost);
    m_avatarHost->layout()->setContentsMargins(0, 0, 0, 0);
    // A long name gives way to the chevrons: cut with "…" at whatever width the sheet has.
    m_name = new ElidedLabel(QString(), body);
    m_name->setObjectName(QStringLiteral("quick-name"));
    QFont nameFont = currentTheme().text.titleMedium;
    nameFont.setBold(true);
    m_name->setFont(nameFont);
    setThemeTextColor(m_name, &ColorScheme::onSurface);
    // As wide as the name when there is room, so that the avatar and the name stand centred.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    nameRow->addStretch(1);
    nameRow->addWidget(m_avatarHost);
    nameRow->addWidget(m_name);
    nameRow->addStretch(1);
    middle->addLayout(nameRow);
    m_subtitle = new ElidedLabel(QString(), body);
    m_subtitle->setObjectName(QStringLiteral("quick-activity"));
    m_subtitle->setFont(currentTheme().text.bodySmall);
    setThemeTextColor(m_subtitle, &ColorScheme::onSurfaceVariant);
    m_subtitle->setAlignment(Qt::AlignCenter);
    QString subtitle = m_activity.name;
    if (m_activity.maxScore != 10)
        subtitle += QStringLiteral(" · ") + l10n.gradebookOutOfLong(formatNumber(m_activity.maxScore));
    m_subtitle->setFullText(subtitle);
    middle->addWidget(m_subtitle);
    header->addLayout(middle, 1);
    header->addWidget(next);
    column->addLayout(header);
    m_previous = prev;
    m_next = next;

    // Position and current grade.
    auto* position = new QHBoxLayout();
    m_position = mutedLabel(body, QStringLiteral("quick-position"));
    m_currentGrade = textLabel(QString(),
                               TextLook{&TextStyles::bodyMedium, &ColorScheme::onSurface, true, true,
                                        Qt::AlignRight | Qt::AlignVCenter},
                               body, QStringLiteral("quick-current"));
    position->addWidget(m_position);
    position->addWidget(m_currentGrade, 1);
    column->addLayout(position);

    // Keypad.
    const QList<int> values = keypadValues(m_activity.maxScore);
    if (!values.isEmpty()) {
        m_keypadColumns = values.size() + 1 > 12 ? 6 : 4;
        auto* keypad = new QGridLayout();
        keypad->setSpacing(8);
        int i = 0;
        for (const int value : values) {
            auto* key = pushButton(QString::number(value), ButtonLook{ButtonKind::tonal, {}, 56}, body,
                                   QStringLiteral("quick-key-%1").arg(value));
            key->setFixedHeight(56);
            key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(key, &QPushButton::clicked, this, [this, key, value] {
                pressed(key,
                        [this, value] { return save(GradeInput::ofScore(value + (m_half ? 0.5 : 0.0))); });
            });
            keypad->addWidget(key, i / m_keypadColumns, i % m_keypadColumns);
            m_keys << key;
            m_keyValues << value;
            ++i;
        }
        m_halfButton = pushButton(QStringLiteral("+0,5"), ButtonLook{ButtonKind::outlined, {}, 56}, body,
                                  QStringLiteral("quick-half"));
        m_halfButton->setFixedHeight(56);
        m_halfButton->setCheckable(true);
        m_halfButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_halfButton, &QPushButton::clicked, this, [this] {
            m_half = !m_half;
            refresh();
        });
        keypad->addWidget(m_halfButton, i / m_keypadColumns, i % m_keypadColumns);
        column->addLayout(keypad);
    }

    // Status buttons.
    auto* statuses = new QHBoxLayout();
    statuses->setSpacing(8);
    m_np = pushButton(QStringLiteral("NP"), ButtonLook{ButtonKind::outlined, {}, 52}, body,
                      QStringLiteral("quick-np"));
    m_np->setToolTip(QStringLiteral("No presentat"));
    m_exempt = pushButton(QStringLiteral("Exempt"), ButtonLook{ButtonKind::outlined, {}, 52}, body,
                          QStringLiteral("quick-exempt"));
    m_clear = pushButton(QStringLiteral("Esborra"),
                         ButtonLook{ButtonKind::outlined, QStringLiteral("backspace"), 52}, body,
                         QStringLiteral("quick-clear"));
    for (QPushButton* b : {m_np, m_exempt, m_clear}) {
        b->setFixedHeight(52);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        statuses->addWidget(b, 1);
    }
    connect(m_np, &QPushButton::clicked, this, [this] {
        pressed(m_np, [this] { return save(GradeInput::ofStatus(GradeStatus::notSubmitted)); });
    });
    connect(m_exempt, &QPushButton::clicked, this, [this] {
        pressed(m_exempt, [this] { return save(GradeInput::ofStatus(GradeStatus::exempt)); });
    });
    connect(m_clear, &QPushButton::clicked, this,
            [this] { pressed(m_clear, [this] { return save(GradeInput::emptyInput()); }); });
    column->addLayout(statuses);

    // Field and "Desa i següent".
    auto* fieldRow = new QBoxLayout(QBoxLayout::LeftToRight);
    fieldRow->setSpacing(8);
    m_fieldRow = fieldRow;
    auto* fieldAndSuffix = new QHBoxLayout();
    fieldAndSuffix->setSpacing(8);
    auto* field = new TextField(QStringLiteral("Nota"), body);
    field->setObjectName(QStringLiteral("quick-field"));
    field->setPlaceholderText(QStringLiteral("p. ex. 7,5"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field = field;
    field->installEventFilter(this);
    auto* suffix = mutedLabel(body, QStringLiteral("quick-suffix"));
    suffix->setText(l10n.gradebookOutOfShort(formatNumber(m_activity.maxScore)));
    m_saveNext = pushButton(QStringLiteral("Desa i següent"),
                            ButtonLook{ButtonKind::filled, QStringLiteral("arrow_forward"), 56}, body,
                            QStringLiteral("quick-save-next"));
    m_saveNext->setFixedHeight(56);
    fieldAndSuffix->addWidget(field, 1);
    fieldAndSuffix->addWidget(suffix);
    fieldRow->addLayout(fieldAndSuffix, 1);
    fieldRow->addWidget(m_saveNext);
    // Side by side while the row has 260 of width; below that the button goes under the field.
    body->installEventFilter(this);
    // The field's error sits right under it, as a field's help line does.
    auto* fieldAndError = new QVBoxLayout();
    fieldAndError->setSpacing(4);
    fieldAndError->addLayout(fieldRow);
    column->addLayout(fieldAndError);
    m_errorLabel = textLabel(QString(), TextLook{&TextStyles::bodySmall, &ColorScheme::error, true}, body,
                             QStringLiteral("quick-error"));
    fieldAndError->addWidget(m_errorLabel);
    // The error keeps its two lines while there is none, as the "Desat" line does: a refused or
    // failed mark would otherwise lift the keypad under the pointer.
    keepPlaceWhenHidden(m_errorLabel);
    m_errorLabel->setFixedHeight(2 * m_errorLabel->fontMetrics().lineSpacing());
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorLabel->hide();
    connect(field, &QLineEdit::textEdited, this, [this] {
        if (m_error)
            setError(std::nullopt);
    });
    connect(field, &QLineEdit::returnPressed, this, [this] { runDetached(saveTyped()); });
    connect(m_saveNext, &QPushButton::clicked, this,
            [this] { pressed(m_saveNext, [this] { return saveTyped(); }); });
    for (QPushButton* b : m_keys)
        b->installEventFilter(this);
    for (QPushButton* b : {m_np, m_exempt, m_clear, m_saveNext})
        b->installEventFilter(this);
    setFormSave(this, m_saveNext);

    // Last save.
    m_savedRow = new QWidget(body);
    m_savedRow->setObjectName(QStringLiteral("quick-saved"));
    auto* saved = new QHBoxLayout(m_savedRow);
    saved->setContentsMargins(0, 0, 0, 0);
    QLabel* check = symbolLabel(QStringLiteral("check_circle"), &ColorScheme::primary, 20, m_savedRow);
    m_savedText = textLabel(QString(), TextLook{&TextStyles::bodyMedium, &ColorScheme::onSurface, true},
                            m_savedRow, QStringLiteral("quick-saved-text"));
    auto* undoButton = pushButton(QStringLiteral("Desfés"), ButtonLook{ButtonKind::text}, m_savedRow,
                                  QStringLiteral("quick-undo"));
    connect(undoButton, &QPushButton::clicked, this, [this] { runDetached(undo()); });
    saved->addWidget(check);
    saved->addWidget(m_savedText, 1);
    saved->addWidget(undoButton);
    column->addWidget(m_savedRow);
    // The line keeps its room, two lines of text, while it is hidden: the sheet stands on the bottom
    // of the window, so a line that came with the first save would lift the keypad under the pointer.
    keepPlaceWhenHidden(m_savedRow);
    m_savedText->setMaximumHeight(2 * m_savedText->fontMetrics().lineSpacing());
    m_savedRow->setFixedHeight(std::max(undoButton->sizeHint().height(), m_savedText->maximumHeight()));
    m_savedRow->hide();

    // Return belongs to the field and the focused key, never to a default button of the dialog.
    for (QPushButton* button : body->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The field takes the focus only without a keypad; typing a mark still reaches it (keyPressEvent).
    QWidget* first = m_keys.isEmpty() ? static_cast<QWidget*>(field) : m_keys.first();
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(first));
    first->setFocus();
}

void QuickGradeSheet::refresh() {
    const AppLocalizations& l10n = catalan();
    const Student* current = student(m_current);
    m_name->setFullText(current ? fullName(*current) : QString());
    if (QLayoutItem* old = m_avatarHost->layout()->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (current)
        m_avatarHost->layout()->addWidget(
            new StudentAvatar(current->id, current->firstName, current->lastName, 16, m_avatarHost));
    m_avatarHost->setVisible(current != nullptr);
    const int place = int(m_order.indexOf(m_current)) + 1;
    m_position->setText(l10n.gradebookQuickPosition(place, deNumber(m_order.size())));
    m_previous->setEnabled(previousStudentId(m_order, m_current).has_value());
    m_next->setEnabled(nextStudentId(m_order, m_current).has_value());

    const std::optional<Grade> grade = storedGrade();
    const std::optional<GradeMark> mark = gradeMarkOf(grade);
    QString currentText = QStringLiteral("Sense nota");
    if (mark && mark->status == GradeStatus::notSubmitted)
        currentText = QStringLiteral("Nota actual: No presentat");
    else if (mark && mark->status == GradeStatus::exempt)
        currentText = QStringLiteral("Nota actual: Exempt");
    else if (mark && mark->score) {
        currentText = l10n.gradebookQuickCurrent(formatNumber(*mark->score));
        if (m_activity.maxScore != 10)
            currentText += l10n.gradebookOutOfShort(formatNumber(m_activity.maxScore));
    }
    m_currentGrade->setText(currentText);

    // No key is negative, so -1 stands for "no stored score".
    const double storedScore =
        mark && mark->status == GradeStatus::normal && mark->score ? *mark->score : -1.0;
    for (int i = 0; i < m_keys.size(); ++i) {
        const double value = m_keyValues[i] + (m_half ? 0.5 : 0.0);
        m_keys[i]->setText(formatNumber(value));
        m_keys[i]->setEnabled(value <= m_activity.maxScore);
        setButtonKind(m_keys[i], storedScore == value ? ButtonKind::filled : ButtonKind::tonal);
    }
    if (m_halfButton) {
        m_halfButton->setChecked(m_half);
        m_halfButton->setAccessibleName(QStringLiteral("+0,5"));
        setButtonKind(m_halfButton, m_half ? ButtonKind::filled : ButtonKind::outlined);
    }
    const bool np = mark && mark->status == GradeStatus::notSubmitted;
    const bool ex = mark && mark->status == GradeStatus::exempt;
    setButtonKind(m_np, np ? ButtonKind::tonal : ButtonKind::outlined);
    setButtonKind(m_exempt, ex ? ButtonKind::tonal : ButtonKind::outlined);
    m_np->setCheckable(true);
    m_np->setChecked(np);
    m_exempt->setCheckable(true);
    m_exempt->setChecked(ex);
    m_clear->setEnabled(mark && mark->marked());

    const bool showSaved = m_lastSave && student(m_lastSave->studentId) != nullptr;
    if (showSaved)
        m_savedText->setText(
            l10n.gradebookQuickSaved(fullName(*student(m_lastSave->studentId)), m_lastSave->label));
    m_savedRow->setVisible(showSaved);
    relayout();
}

void QuickGradeSheet::setError(std::optional<QString> text) {
    m_error = std::move(text);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    relayout();
}

QString QuickGradeSheet::errorText() const {
    return m_error.value_or(QString());
}

QString QuickGradeSheet::currentGradeText() const {
    return m_currentGrade->text();
}

void QuickGradeSheet::goTo(qint64 studentId) {
    m_current = studentId;
    m_half = false;
    m_field->clear();
    setError(std::nullopt);
    refresh();
}

void QuickGradeSheet::advance() {
    const std::optional<qint64> next = nextStudentId(m_order, m_current);
    if (!next) {
        // Past the last student: the sheet closes once every save has answered, so that the
        // caller's undo is that of the last one.
        m_finishing = true;
        if (m_pending == 0)
            finish();
        else
            m_body->setEnabled(false);
        return;
    }
    goTo(*next);
}

void QuickGradeSheet::finish() {
    m_finished = true;
    accept();
}

QCoro::Task<void> QuickGradeSheet::save(GradeInput input) {
    if (m_finishing)
        co_return;
    const qint64 studentId = m_current;
    const QString label = inputLabel(input);
    // The writer takes the saves in the order they are asked for, so the sheet need not wait for
    // one before the next: it moves on at once, and what is typed next is for the student shown.
    auto work = whileAlive(this, m_actions.apply(m_activity.id, input, studentId));
    ++m_pending;
    const quint64 serial = ++m_saveSerial;
    m_runningSaves.insert(serial);
    if (!input.isEmpty())
        advance();
    std::optional<std::optional<Grade>> previous;
    try {
        previous = co_await work;
    } catch (...) {
        --m_pending;
        m_runningSaves.remove(serial);
        if (!m_closed) {
            // Back to the student whose mark did not go in, with the mark ready to try again.
            m_finishing = false;
            m_body->setEnabled(true);
            goTo(studentId);
            m_field->setText(gradeFieldText(std::optional<GradeMark>(
                GradeMark{input.kind == GradeInputKind::score ? std::optional(input.score) : std::nullopt,
                          input.status, QString()})));
            setError(catalan().gradebookSaveFailed());
            m_field->setFocus();
        }
        co_return;
    }
    if (!previous)
        co_return; // the sheet is gone
    --m_pending;
    m_runningSaves.remove(serial);
    if (m_closed)
        co_return;
    m_lastSave = QuickLastSave{studentId, *previous, label};
    refresh();
    if (m_finishing && m_pending == 0)
        finish();
}

void QuickGradeSheet::pressed(QObject* button, const std::function<QCoro::Task<void>()>& start) {
    if (!m_pressClock.isValid())
        m_pressClock.start();
    const qint64 now = m_pressClock.elapsed();
    // Only a pointer taps twice by mistake: each key typed is a mark of its own.
    const bool byPointer = m_pointerPressed == button;
    m_pointerPressed = nullptr;
    if (byPointer && button == m_lastPressed && m_runningSaves.contains(m_lastPressSave) &&
        now - m_lastPressAt <= QApplication::doubleClickInterval())
        return;
    const quint64 before = m_saveSerial;
    runDetached(start());
    m_lastPressed = byPointer ? button : nullptr;
    m_lastPressAt = now;
    // The save this press started, if it started one (a skip or a refused mark saves nothing).
    m_lastPressSave = m_saveSerial != before ? m_saveSerial : 0;
}

QCoro::Task<void> QuickGradeSheet::saveTyped() {
    if (m_finishing)
        co_return;
    const GradeInput input = parseGradeInput(m_field->text(), m_activity.maxScore);
    if (input.isInvalid()) {
        setError(gradeInputErrorText(input.error, m_activity.maxScore));
        co_return;
    }
    if (input.isEmpty()) {
        advance();
        co_return;
    }
    co_await save(input);
}

QCoro::Task<void> QuickGradeSheet::undo() {
    if (m_pending > 0) {
        // Saves still on their way: the undo is that of the last one asked for. The writer answers
        // in order, so once an empty job has run every earlier save has answered.
        auto settled = whileAlive(this, m_scope.database().run([](Db&) {}));
        try {
            if (!co_await settled)
                co_return;
        } catch (...) {
            // A failed empty job has run all the same: the saves before it have answered.
        }
        // Their answers reach this thread as posted events, queued before the empty job ended; but
        // when it ended before it was awaited this went on at once, ahead of them, and would have
        // undone the save before. One more posted event lets them all be taken first.
        auto hop = std::make_shared<QPromise<void>>();
        hop->start();
        QMetaObject::invokeMethod(
            this, [hop] { hop->finish(); }, Qt::QueuedConnection);
        auto answered = whileAlive(this, hop->future());
        if (!co_await answered)
            co_return;
    }
    if (!m_lastSave)
        co_return;
    const QuickLastSave last = *m_lastSave;
    auto work = whileAlive(this, m_actions.restore(m_activity.id, last.previous, last.studentId));
    try {
        if (!co_await work)
            co_return;
    } catch (...) {
        if (!m_closed)
            setError(catalan().gradebookSaveFailed());
        co_return;
    }
    if (m_closed)
        co_return;
    if (m_lastSave == last)
        m_lastSave.reset();
    goTo(last.studentId);
}

void QuickGradeSheet::keyPressEvent(QKeyEvent* event) {
    // Typing a mark anywhere in the sheet goes to the field.
    const QString text = event->text();
    if (m_finishing) {
        BottomSheet::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_clear->isEnabled())
            m_clear->click();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        if (m_lastSave || m_pending > 0)
            runDetached(undo());
        return;
    }
    if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
        m_field->setFocus();
        m_field->insert(text);
        if (m_error)
            setError(std::nullopt);
        return;
    }
    BottomSheet::keyPressEvent(event);
}

bool QuickGradeSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::Resize) {
        const QMargins margins = m_body->layout()->contentsMargins();
        const int width =
            static_cast<QResizeEvent*>(event)->size().width() - margins.left() - margins.right();
        const QBoxLayout::Direction direction =
            width >= kQuickFieldSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_fieldRow->direction() != direction) {
            m_fieldRow->setDirection(direction);
            // The button under the field or beside it: the sheet is as tall as its content again.
            QMetaObject::invokeMethod(
                this, [this] { relayout(); }, Qt::QueuedConnection);
        }
    }
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        watched != m_field)
        m_pointerPressed = watched;
    // Delete in an empty field clears the student's mark, as it does anywhere else in the sheet.
    if (watched == m_field && event->type() == QEvent::KeyPress && m_field->text().isEmpty()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            keyPressEvent(key);
            return true;
        }
        // With nothing typed there is nothing of the field's own to undo: Ctrl+Z is the sheet's
        // "Desfés" of the last save.
        if (key->matches(QKeySequence::Undo)) {
            keyPressEvent(key);
            return true;
        }
    }
    return BottomSheet::eventFilter(watched, event);
}

int QuickGradeSheet::contentHeightForWidth(int width) const {
    const QLayout* column = m_body->layout();
    const int least = column->totalMinimumSize().height();
    if (!column->hasHeightForWidth())
        return std::max(least, column->totalSizeHint().height());
    return std::max(least, column->totalHeightForWidth(width));
}

void QuickGradeSheet::done(int result) {
    m_closed = true;
    BottomSheet::done(result);
}

QCoro::Task<void> restoreGrade(GradeActions actions, qint64 activityId, std::optional<Grade> previous,
                               qint64 studentId) {
    auto work = actions.restore(activityId, previous, studentId);
    co_await work;
}

QCoro::Task<void> showQuickGradeSheet(QWidget* context, AppScope& scope, Activity activity, qint64 groupId,
                                      qint64 startStudentId, QList<Student> students, qint64 termId) {
    QPointer<QWidget> caller(context);
    QPointer<SnackMessenger> messenger = SnackMessenger::of(context);
    if (!messenger)
        messenger = appMessenger();
    QPointer<QuickGradeSheet> guard =
        new QuickGradeSheet(scope, activity, groupId, startStudentId, students, termId, context);
    co_await openDialog(guard);
    if (!guard)
        co_return;
    guard->deleteLater();
    if (!caller || !guard->isFinished())
        co_return;
    const std::optional<QuickLastSave> last = guard->lastSave();
    std::optional<SnackAction> action;
    if (last) {
        const GradeActions actions = gradeActions(scope);
        const qint64 activityId = activity.id;
        action = undoActionOn(messenger, AppLocalizations::of(context), [actions, activityId, last] {
            return restoreGrade(actions, activityId, last->previous, last->studentId);
        });
    }
    showSnackOn(messenger, QStringLiteral("Ja has arribat a l'últim alumne"), action);
}

} // namespace brevalo
