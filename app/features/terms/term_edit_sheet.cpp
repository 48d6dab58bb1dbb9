/*
 * Builds the form for one term and gives back its name and days, or nothing. ask opens the sheet
 * and awaits it; the name field, the pickers and the setters change the text, m_start or m_end and
 * then run refresh, which derives the errors, the overlap warning and the state of the save
 * button. save validates again, stores m_result and accepts, and ask reads that result before the
 * sheet is deleted. Storing the term is left to the caller.
 */
#include "features/terms/term_edit_sheet.h"

#include "data/course_terms/term_dates.h"
#include "data/repositories/group_courses.h"
#include "domain/day_format.h"
#include "domain/days.h"
#include "domain/school_year.h"
#include "l10n/app_localizations.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/widgets/card.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

std::pair<QDate, QDate> termPickerRange(const std::optional<Term>& term, bool start) {
    if (term && start) {
        // The school year comes from the stored term, which picking never changes, so repeated
        // picks cannot move the start step by step into another year. The end has no such bound.
        const auto [first, last] = courseWindow(courseOfTerm(*term));
        return {parseDayKeyDate(first), parseDayKeyDate(last)};
    }
    return {QDate(2000, 1, 1), QDate(2100, 12, 31)};
}

std::pair<QString, QString> proposedTermDays(const QList<Term>& terms, const QString& today) {
    QString latest;
    // The list need not be sorted. Days are compared as text, so the text order of day keys must
    // match their order in time; the empty starting value sorts before a real day.
    for (const Term& term : terms)
        latest = std::max(latest, term.endDay);
    const QString start = latest.isEmpty() ? today : addDays(latest, 1);
    // Both ends count, so 89 days later makes 90: after a latest end of 31 March the proposal runs
    // from 1 April to 29 June.
    return {start, addDays(start, 89)};
}

namespace {

// An outlined button with a calendar icon, what it sets ("Inici") in small type, and the day
// under it (a label named "term-day", set by `showDay`).
QPushButton* dateButton(const QString& label, QWidget* parent, const QString& objectName) {
    constexpr int kHeight = 56;
    constexpr QMargins kPadding(16, 6, 16, 6);
    QPushButton* button =
        pushButton(QString(), {.kind = ButtonKind::outlined, .minHeight = kHeight}, parent, objectName);
    auto* row = new QHBoxLayout(button);
    // The button's own size hint knows nothing of these labels: the layout sets its least size,
    // which replaces the button's own least height; the strut keeps that at the full height.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setContentsMargins(kPadding);
    // The strut is the height left between the margins: 56 - 6 - 6 = 44.
    row->addStrut(kHeight - kPadding.top() - kPadding.bottom());
    row->setSpacing(8);
    auto* icon = new QLabel(button);
    followTheme(icon, [](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(QStringLiteral("calendar_today"), &ColorScheme::primary, 20).pixmap(20, 20));
    });
    row->addStretch(1);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addWidget(textLabel(label, {.style = &TextStyles::labelSmall, .color = &ColorScheme::primary},
                               button, QStringLiteral("term-day-label")));
    texts->addWidget(textLabel(QString(), {.style = &TextStyles::buttonLabel, .color = &ColorScheme::primary},
                               button, QStringLiteral("term-day")));
    row->addLayout(texts);
    row->addStretch(1);
    // A click on the icon or a text must reach the button, so the labels let the mouse through.
    // This has to come after the labels are made, as findChildren sees those present now.
    for (QLabel* part : button->findChildren<QLabel*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // showDay reads this back to say in the accessible name what the day sets, as the button's own
    // text is empty.
    button->setProperty("brevaloDayLabel", label);
    return button;
}

// As tall as the form at its width, so the sheet fits its content; the host stops the sheet at 90 %
// of the window and the rest scrolls, every control keeping its least size.
class TermFormScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QWidget* form = widget();
        if (form == nullptr)
            return QScrollArea::sizeHint();
        // Before the area is shown its viewport has no settled width, so the form's plain hint is
        // used. Once visible, the height is asked for at the real width, where wrapped notes may
        // take more lines.
        QSize hint = form->sizeHint();
        if (isVisible() && form->hasHeightForWidth())
            hint.setHeight(form->heightForWidth(viewport()->width()));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // Wrapped notes take another height at another width.
        if (event->oldSize().width() != width())
            updateGeometry();
    }
};

void showDay(QPushButton* button, const QString& day) {
    const QString shown = formatDayShort(day);
    button->findChild<QLabel*>(QStringLiteral("term-day"))->setText(shown);
    button->setAccessibleName(button->property("brevaloDayLabel").toString() + QLatin1Char(' ') + shown);
}

} // namespace

TermEditSheet::TermEditSheet(std::optional<Term> term, QList<Term> terms, const QString& today,
                             QWidget* context)
    : QDialog(context ? context->window() : nullptr), m_term(std::move(term)), m_terms(std::move(terms)) {
    setObjectName(QStringLiteral("term-sheet"));
    setModal(true);
    markAsBottomSheet(this);
    setMaximumWidth(MaxWidth::kNarrowForm);
    if (m_term) {
        m_start = m_term->startDay;
        m_end = m_term->endDay;
    } else {
        // Reads m_terms and not terms, which was moved from in the initialiser list.
        std::tie(m_start, m_end) = proposedTermDays(m_terms, today);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new TermFormScroll(this);
    m_scroll->setObjectName(QStringLiteral("term-sheet-scroll"));
    makeSeeThroughScroll(m_scroll);
    // Tab goes from control to control as before; the area follows the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll);
    // Has no parent yet: setWidget below gives it to the scroll area, which then owns it.
    auto* form = new QWidget();
    form->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 20);
    column->setSpacing(12);
    column->addWidget(
        textLabel(m_term ? QStringLiteral("Edita el trimestre") : QStringLiteral("Trimestre nou"),
                  {.style = &TextStyles::titleLarge}, form, QStringLiteral("term-sheet-title")));

    auto* field = new TextField(QStringLiteral("Nom"), form);
    m_name = field;
    m_name->setObjectName(QStringLiteral("term-name"));
    field->setPlaceholderText(QStringLiteral("Ex.: 1r trimestre"));
    m_name->setMaxLength(kTermNameMaxLength);
    if (m_term)
        m_name->setText(m_term->name);
    column->addWidget(m_name);
    auto* under = new QHBoxLayout();
    m_nameError = textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, form,
                            QStringLiteral("term-name-error"));
    m_counter =
        textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, form,
                  QStringLiteral("term-name-counter"));
    under->addWidget(m_nameError, 1);
    under->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(under);
    // Connected after the stored name is set, because refresh uses the date buttons, the notes and
    // the save button, whose pointers are set further down.
    connect(m_name, &QLineEdit::textChanged, this, &TermEditSheet::refresh);
    connect(m_name, &QLineEdit::returnPressed, this, &TermEditSheet::save);

    auto* dates = new QHBoxLayout();
    dates->setSpacing(12);
    m_startButton = dateButton(QStringLiteral("Inici"), form, QStringLiteral("term-start"));
    m_endButton = dateButton(QStringLiteral("Final"), form, QStringLiteral("term-end"));
    connect(m_startButton, &QPushButton::clicked, this, [this] { runDetached(pick(true)); });
    connect(m_endButton, &QPushButton::clicked, this, [this] { runDetached(pick(false)); });
    dates->addWidget(m_startButton, 1);
    dates->addWidget(m_endButton, 1);
    column->addLayout(dates);

    m_endError =
        new InlineNote(QStringLiteral("El final no pot ser abans de l'inici."), QStringLiteral("error"),
                       &ColorScheme::error, form, QStringLiteral("term-end-before-start"));
    m_overlap = new InlineNote(QString(), QStringLiteral("warning"), &ColorScheme::tertiary, form,
                               QStringLiteral("term-overlap-warning"));
    column->addWidget(m_endError);
    column->addWidget(m_overlap);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    QPushButton* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::outlined}, form,
                                     QStringLiteral("term-cancel"));
    m_save =
        pushButton(QStringLiteral("Desa"), {.kind = ButtonKind::filled}, form, QStringLiteral("term-save"));
    // Push buttons in a QDialog are auto-default, so Enter in the name field could press one of
    // these as well, though that Enter already saves through returnPressed.
    cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &TermEditSheet::save);
    setFormSave(this, m_save);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_save, 1);
    column->addLayout(buttons);

    m_scroll->setWidget(form);
    keepClearOfScrollBar(m_scroll);
    if (!m_term)
        setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_name));
    refresh();
}

void TermEditSheet::setStart(const QString& day) {
    m_start = day;
    refresh();
}

void TermEditSheet::setEnd(const QString& day) {
    m_end = day;
    refresh();
}

void TermEditSheet::refresh() {
    // validateTerm gives one error at most, so a name error and the end-before-start note do not
    // show together. Name errors wait for the first attempt to save; the date note does not.
    const auto error = validateTerm(m_name->text(), m_start, m_end);
    // Counts UTF-16 units as typed, spaces at the ends included, though save trims those off.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kTermNameMaxLength));
    QString nameError;
    if (m_submitted && error == TermValidationError::emptyName)
        nameError = QStringLiteral("Escriu un nom");
    else if (m_submitted && error == TermValidationError::nameTooLong)
        nameError = QStringLiteral("Massa llarg (com a màxim 40 caràcters)");
    m_nameError->setText(nameError);
    showDay(m_startButton, m_start);
    showDay(m_endButton, m_end);
    const bool reversed = error == TermValidationError::endBeforeStart;
    m_endError->setVisible(reversed);
    QStringList names;
    // With the end before the start there is no range to compare, so the overlap check is skipped.
    // When editing, the term's own id is passed to leave it out, or it would overlap with itself.
    if (!reversed)
        for (const Term& other : overlappingTerms(m_terms, m_start, m_end,
                                                  m_term ? std::optional<qint64>(m_term->id) : std::nullopt))
            names << other.name;
    m_overlap->setText(catalan().termsOverlapWarning(names.join(QStringLiteral(", "))));
    m_overlap->setVisible(!names.isEmpty());
    // A missing name leaves the button enabled, so that pressing it can bring up the name error.
    // An overlap warns but does not stop saving.
    m_save->setEnabled(!reversed);
    // A note that came or went changes the height the sheet asks for.
    m_scroll->updateGeometry();
}

void TermEditSheet::save() {
    m_submitted = true;
    refresh();
    // Enter in the name field calls save directly, even while the button is disabled, so reversed
    // days have to be stopped here too.
    if (validateTerm(m_name->text(), m_start, m_end))
        return;
    // The order is that of the struct: end, name, start. All three are strings, so swapping two
    // would still compile. The result must be stored before accept, since ask reads it once the
    // dialog has closed.
    m_result = TermSheetResult{m_end, m_name->text().trimmed(), m_start};
    accept();
}

QCoro::Task<void> TermEditSheet::pick(bool start) {
    // The sheet and the dialog can be deleted while the dialog is open. These pointers turn null
    // then, which is how the code after the await can tell.
    QPointer<TermEditSheet> self(this);
    const auto [first, last] = termPickerRange(m_term, start);
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("term-date-picker"));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(textLabel(start ? QStringLiteral("Inici") : QStringLiteral("Final"),
                                {.style = &TextStyles::titleMedium}, dialog));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("term-date-calendar"));
    calendar->setLocale(QLocale(QLocale::Catalan, QLocale::Spain));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(parseDayKeyDate(start ? m_start : m_end));
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel·la"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("D'acord"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("term-date-ok"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Enter or a double click on a day accepts it without the button.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    column->addWidget(buttons);
    dialog->setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(calendar));
    const int result = co_await openDialog(dialog);
    if (!dialog || !self)
        co_return;
    // The calendar is a child of the dialog, so its date is read only after the check above.
    const QString chosen = dayKey(calendar->selectedDate());
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return;
    if (start)
        setStart(chosen);
    else
        setEnd(chosen);
}

// The term, the list and the day are taken by value: a coroutine can outlive its caller's
// variables, and a reference could dangle after the await.
QCoro::Task<std::optional<TermSheetResult>> TermEditSheet::ask(QWidget* context, std::optional<Term> term,
                                                               QList<Term> terms, QString today) {
    QPointer<TermEditSheet> sheet = new TermEditSheet(std::move(term), std::move(terms), today, context);
    const int result = co_await openDialog(sheet);
    if (!sheet)
        co_return std::nullopt;
    // result here is the sheet's own method, which hides QDialog::result and gives the stored name
    // and days.
    std::optional<TermSheetResult> out = result == QDialog::Accepted ? sheet->result() : std::nullopt;
    sheet->deleteLater();
    co_return out;
}

} // namespace brevalo
