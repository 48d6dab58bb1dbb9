/*
 * Builds the form that creates or edits one activity, and writes the result to the database.
 * Choices such as block, day, type and rubric live in members, while the typed texts live in their
 * fields, so rebuild() can throw the page away and make it again from both when the live data or a
 * choice changes it. refreshBody() chooses between a loading view, a message for a term without
 * blocks, and the form. save() and remove() are coroutines: they set m_busy for the write and
 * check after each wait that the form still exists. createRubric() and pickRubricFromList()
 * together take over a rubric made on another page.
 */
#include "features/activities/activity_form.h"

#include "base/format.h"
#include "base/while_alive.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "domain/day_format.h"
#include "domain/days.h"
#include "domain/formula_rules.h"
#include "features/activities/activity_curriculum_field.h"
#include "features/activities/activity_values.h"
#include "features/competencies/competency_views.h"
#include "features/formula/formula_values.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/growing_text_edit.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/responsive_center.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/weight_choice.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Call it only inside a catch block: it describes the exception being handled at that moment.
QString errorText() {
    const AppLocalizations& l10n = AppLocalizations::of();
    return l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n));
}

} // namespace

// Keeps the live values of the form. Holding the handles here ties them to the form's lifetime.
struct ActivityForm::Held {
    AppScope::Handle<FormulaCategoriesValue> blocks;
    AppScope::Handle<ActivityGradedValue> graded;
    AppScope::Handle<ActivityRubricsValue> rubrics;
    AppScope::Handle<ActivityRubricsValue> rubricWatch; // while a rubric is being created
    // Ids of the rubrics that existed before the user went to create one; pickRubricFromList()
    // compares the list against them.
    QSet<qint64> rubricsBefore;
    QPointer<QWidget> typeArea;
    QPointer<QComboBox> rubricBox;
    QPointer<RubricCriterionLinksField> links;
};

ActivityForm::ActivityForm(AppScope& scope, qint64 groupId, qint64 termId,
                           std::optional<ActivityInitial> initial, std::optional<qint64> routeCategoryId,
                           QWidget* parent)
    : QWidget(parent), m_held(std::make_unique<Held>()), m_scope(scope), m_groupId(groupId), m_termId(termId),
      m_initial(std::move(initial)), m_routeCategoryId(routeCategoryId) {
    setObjectName(QStringLiteral("activity-form"));
    m_held->blocks = scope.watch<FormulaCategoriesValue>({groupId, termId});
    m_held->rubrics = scope.watch<ActivityRubricsValue>(0);
    // Editing starts from the stored activity and its links. A new activity starts with the block
    // the route asked for and today's date.
    if (m_initial) {
        const Activity& a = m_initial->activity;
        m_held->graded = scope.watch<ActivityGradedValue>(a.id);
        m_categoryId = a.categoryId;
        m_day = a.day;
        m_type = a.type;
        m_rubricId = a.rubricId;
        m_competencyIds = m_initial->links.competencyIds;
        m_criterionIds = m_initial->links.criterionIds;
        m_rubricLinks = m_initial->links.rubricLinks;
    } else {
        m_categoryId = routeCategoryId;
        m_day = todayKey();
    }
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // A change of terms touches only the date warning, so it updates the notes in place, while a
    // change of blocks goes through refreshBody(), which can also swap the form for another view.
    connect(m_held->blocks.get(), &LiveBase::changed, this, &ActivityForm::refreshBody);
    connect(&scope.terms(), &LiveBase::changed, this, &ActivityForm::updateNotes);
    // The first grade, or the removal of the last one, changes which controls are locked, so the
    // page is built again. A new activity has no grades to watch.
    if (m_held->graded)
        connect(m_held->graded.get(), &LiveBase::changed, this, [this] { rebuild(); });
    // The numeric page shows nothing of the rubrics, so their changes matter only while the rubric
    // type is chosen.
    connect(m_held->rubrics.get(), &LiveBase::changed, this, [this] {
        if (m_type == ActivityType::rubric)
            rebuild();
    });
    // The blocks may already be loaded, in which case no change signal is due; the first view is
    // therefore built directly.
    refreshBody();
}

ActivityForm::~ActivityForm() = default;

// Type and rubric are locked once the stored activity has at least one grade. Until the count has
// loaded it reads as 0, so the form looks unlocked for that time; save() handles the
// ActivityTypeLocked outcome for the case where the write finds otherwise.
bool ActivityForm::isLocked() const {
    return m_initial && m_held->graded && m_held->graded->valueOr(0) > 0;
}

// Activities can be put only in standard blocks, so blocks of other kinds, such as daily points,
// are left out. While the list is loading the result is empty.
QList<GradeCategory> ActivityForm::standardBlocks() const {
    QList<GradeCategory> out;
    for (const GradeCategory& c : m_held->blocks->valueOr({}))
        if (c.kind == CategoryKind::standard)
            out << c;
    return out;
}

// Gives the block that will really be saved: the chosen one, else the one from the route, else the
// only one there is. Each counts only if the formula still offers it. If block 4 was chosen and
// then removed, leaving 7 alone, the result is 7; with 7 and 9 left and no usable route block it
// is empty, and the user must choose. m_categoryId is not overwritten, so block 4 is selected
// again if it returns.
std::optional<qint64> ActivityForm::effectiveCategoryId() const {
    const QList<GradeCategory> blocks = standardBlocks();
    auto offered = [&](std::optional<qint64> id) {
        return id &&
               std::any_of(blocks.begin(), blocks.end(), [&](const GradeCategory& c) { return c.id == *id; });
    };
    if (offered(m_categoryId))
        return m_categoryId;
    if (offered(m_routeCategoryId))
        return m_routeCategoryId;
    if (blocks.size() == 1)
        return blocks.first().id;
    return std::nullopt;
}

// Checks both the maximum score and the weight. An empty result means the text is valid, and the
// places that dereference parseNumber() rely on this check having passed first.
std::optional<QString> ActivityForm::numberError(const QString& text) const {
    const NumberCheck check = checkMaxScore(text);
    if (!check.error)
        return std::nullopt;
    switch (*check.error) {
    case NumberInputError::empty:
        return QStringLiteral("Obligatori");
    case NumberInputError::invalid:
        return QStringLiteral("Escriu un número vàlid");
    case NumberInputError::outOfRange:
        break;
    }
    // Only outOfRange reaches this point; the other errors have returned their own text from the
    // switch.
    return AppLocalizations::of().activityMaxScoreInvalid(formatNumber(1000));
}

void ActivityForm::markDirty() {
    m_dirty = true;
}

// Call it from a catch block, because errorText() needs the current exception. The typed values
// stay as they are, so the user can try again.
void ActivityForm::showWriteFailure() {
    m_busy = false;
    m_save->setEnabled(true);
    showSnack(this, errorText());
}

void ActivityForm::refreshBody() {
    const auto& blocks = *m_held->blocks;
    if (!blocks.hasValue()) {
        // Once the form is on screen it stays there while the blocks reload, so typed text is not
        // lost. The loading or error view appears only when there is no form body yet.
        if (!m_body) {
            auto* view = new AsyncValueView(this);
            view->setOnRetry([this] {
                // A retry puts the shared value back to loading and fills the same object again,
                // so the connection to refreshBody() made in the constructor keeps working.
                m_held->blocks->setLoading();
                FormulaCategoriesValue::build(m_scope, *m_held->blocks, {m_groupId, m_termId});
            });
            AsyncSnapshot<QList<GradeCategory>> snapshot{blocks.isLoading(), blocks.error(), std::nullopt};
            showAsyncValue(*view, snapshot, [](const QList<GradeCategory>&) { return new QWidget(); });
            clearLayout(m_column);
            m_column->addWidget(view);
        }
        return;
    }
    // A new activity cannot be saved without a standard block, so the user is sent to define the
    // formula first. An existing activity still opens its form, where the rest can be read and it
    // can be deleted.
    if (standardBlocks().isEmpty() && !m_initial) {
        clearLayout(m_column);
        // A null m_name makes the next rebuild() count as a first build, and makes save() return
        // at once. A null m_body lets the loading view appear again.
        m_name = nullptr;
        m_body = nullptr;
        // A term may have only daily points blocks. The message then gets an extra paragraph,
        // since the user does see blocks in the formula and would wonder why none can be used.
        bool hasDaily = false;
        for (const GradeCategory& c : blocks.valueOr({}))
            hasDaily = hasDaily || c.kind == CategoryKind::dailyPoints;
        QString message =
            QStringLiteral("Abans de crear activitats, defineix la fórmula del trimestre (per exemple, "
                           "Exàmens 50\u00A0% i Treballs 30\u00A0%).");
        if (hasDaily)
            message += QStringLiteral(
                "\n\nEls blocs d'actitud no tenen activitats: la nota surt dels punts de classe.");
        QPushButton* define = pushButton(QStringLiteral("Defineix la fórmula"), {}, nullptr,
                                         QStringLiteral("activity-define-formula"));
        connect(define, &QPushButton::clicked, this, [this] {
            if (Router* router = Router::of(this))
                router->push(location::formula(m_groupId));
        });
        auto* empty =
            new EmptyState(QStringLiteral("functions"),
                           QStringLiteral("Encara no hi ha cap bloc on posar activitats"), message, define);
        empty->setObjectName(QStringLiteral("activity-no-categories"));
        m_column->addWidget(empty);
        return;
    }
    if (!m_name)
        rebuild();
    else
        rebuild(); // the block list changed: the drop-down follows
}

// Replaces the whole page with a new one. Texts, focus and scroll position are read from the old
// widgets before clearLayout(), and put into the new ones. Slots of controls inside the page
// should not call it directly but through a zero timer, since it removes the control whose signal
// is still running.
void ActivityForm::rebuild() {
    if (!m_held->blocks->hasValue())
        return;
    // Field texts survive a rebuild; the first build takes the initial values.
    const bool first = !m_name;
    const QString name = first ? (m_initial ? m_initial->activity.name : QString()) : m_name->text();
    const QString max = first   ? (m_initial && m_initial->activity.type == ActivityType::numeric
                                       ? formatForEdit(m_initial->activity.maxScore)
                                       : QStringLiteral("10"))
                        : m_max ? m_max->text()
                                : QStringLiteral("10");
    const QString description =
        first ? (m_initial ? m_initial->activity.description : QString()) : m_description->toPlainText();
    // The weight controller belongs to the form and not to the page, so it outlives clearLayout()
    // and later builds show the weight as typed.
    if (first)
        m_weight = new TextController(
            m_initial ? formatForEdit(m_initial->activity.weight) : QStringLiteral("1"), this);
    // The focused widget is about to be replaced, so its object name is remembered and not its
    // pointer. Focus outside this form is left alone.
    QWidget* focused = window() ? window()->focusWidget() : nullptr;
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    int scrolled = 0;
    if (auto* oldScroll = findChild<QScrollArea*>(QStringLiteral("activity-form-scroll")))
        scrolled = oldScroll->verticalScrollBar()->value();

    clearLayout(m_column);
    ScrollColumn page = scrollColumn({.spacing = 8}, nullptr, QStringLiteral("activity-form-scroll"));
    QWidget* col = page.column;
    m_body = page.scroll;

    m_name = new TextField(QStringLiteral("Nom de l'activitat"), col);
    m_name->setObjectName(QStringLiteral("activity-name"));
    m_name->setPlaceholderText(QStringLiteral("Per exemple, Examen del tema 3"));
    m_name->setMaxLength(80);
    m_name->setText(name);
    // save() looks this label up by its object name, so the two names must stay equal. A rebuild
    // starts with no error here, and the next save shows it again if it still applies.
    auto* nameError = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, col,
                                QStringLiteral("activity-name-error"));
    setFieldError(m_name, nameError, std::nullopt);
    // textEdited is emitted for typing but not for setText(), so filling the field does not mark
    // the form as changed.
    connect(m_name, &QLineEdit::textEdited, this, &ActivityForm::markDirty);
    page.layout->addWidget(m_name);
    page.layout->addWidget(nameError);

    page.layout->addWidget(textLabel(QStringLiteral("Bloc"), {.style = &TextStyles::labelLarge}, col));
    m_block = new QComboBox(col);
    m_block->setObjectName(QStringLiteral("activity-block"));
    m_block->setAccessibleName(QStringLiteral("Bloc"));
    const std::optional<qint64> effective = effectiveCategoryId();
    for (const GradeCategory& c : standardBlocks()) {
        m_block->addItem(c.name + QStringLiteral(" · ") + formatNumber(c.weight) + kNoBreakSpace +
                             QLatin1Char('%'),
                         QVariant::fromValue(c.id));
        if (effective == c.id)
            m_block->setCurrentIndex(m_block->count() - 1);
    }
    // A QComboBox selects its first item by itself when items are added. Without this reset the
    // form would show a block that nobody chose and that save() would refuse.
    if (!effective)
        m_block->setCurrentIndex(-1);
    // activated comes only from the user, so the setCurrentIndex() calls above neither choose a
    // block nor mark the form as changed.
    connect(m_block, &QComboBox::activated, this, [this](int index) {
        m_categoryId = m_block->itemData(index).toLongLong();
        markDirty();
        if (m_blockError)
            m_blockError->hide();
    });
    page.layout->addWidget(m_block);
    m_blockError = textLabel(QStringLiteral("Tria el bloc"),
                             {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, col,
                             QStringLiteral("activity-block-error"));
    // The error waits for the first attempt to save, so a new form does not open with complaints.
    // m_triedSave is a member, so the error is still there after a rebuild.
    m_blockError->setVisible(m_triedSave && !effective);
    page.layout->addWidget(m_blockError);

    page.layout->addWidget(textLabel(QStringLiteral("Data"), {.style = &TextStyles::labelLarge}, col));
    m_date = pushButton(formatDayLong(m_day),
                        {.kind = ButtonKind::outlined, .symbol = QStringLiteral("calendar_today")}, col,
                        QStringLiteral("activity-date"));
    connect(m_date, &QPushButton::clicked, this, &ActivityForm::openDatePicker);
    page.layout->addWidget(m_date, 0, Qt::AlignLeft);
    m_outside = new InlineNote({}, QStringLiteral("warning_amber"), &ColorScheme::error, col,
                               QStringLiteral("activity-date-outside"));
    page.layout->addWidget(m_outside);

    page.layout->addSpacing(8);
    page.layout->addWidget(
        textLabel(QStringLiteral("Tipus de nota"), {.style = &TextStyles::titleSmall}, col));
    auto* typeChoice = new QWidget(col);
    typeChoice->setObjectName(QStringLiteral("activity-type"));
    auto* typeRow = new QHBoxLayout(typeChoice);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(0);
    choiceGroup(typeChoice);
    m_numericButton =
        pushButton(QStringLiteral("Numèrica"),
                   {.kind = m_type == ActivityType::numeric ? ButtonKind::tonal : ButtonKind::outlined},
                   typeChoice, QStringLiteral("activity-type-numeric"));
    m_rubricButton =
        pushButton(QStringLiteral("Rúbrica"),
                   {.kind = m_type == ActivityType::rubric ? ButtonKind::tonal : ButtonKind::outlined},
                   typeChoice, QStringLiteral("activity-type-rubric"));
    // A checkable button flips its own state when clicked, even if the type may not change;
    // setType() sets both buttons right again in that case.
    for (QPushButton* b : {m_numericButton, m_rubricButton}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        typeRow->addWidget(b, 1);
    }
    m_numericButton->setChecked(m_type == ActivityType::numeric);
    m_rubricButton->setChecked(m_type == ActivityType::rubric);
    connect(m_numericButton, &QPushButton::clicked, this, [this] { setType(ActivityType::numeric); });
    connect(m_rubricButton, &QPushButton::clicked, this, [this] { setType(ActivityType::rubric); });
    page.layout->addWidget(typeChoice);
    if (isLocked())
        page.layout->addWidget(
            new InlineNote(QStringLiteral("Com que ja hi ha notes posades, no es pot canviar el tipus "
                                          "de nota ni la rúbrica. Si cal, crea una activitat nova."),
                           QStringLiteral("lock"), nullptr, col, QStringLiteral("activity-locked")));
    // Exactly one of the two sets of fields is built. This also decides m_max: numericFields()
    // points it at the new field, rubricFields() clears it.
    page.layout->addWidget(m_type == ActivityType::numeric ? numericFields() : rubricFields());

    page.layout->addSpacing(8);
    WeightChoice::Options weightOptions;
    weightOptions.label = QStringLiteral("Quant compta dins del bloc?");
    weightOptions.describe = [](double weight) {
        return AppLocalizations::of().activityWeightSays(weightLevelName(weightLevelOf(weight)),
                                                         formatForEdit(weight));
    };
    weightOptions.initialWeight = m_initial ? std::optional(m_initial->activity.weight) : std::optional(1.0);
    // The weight goes through the same check as the maximum score, so both accept the same numbers
    // and show the same errors.
    weightOptions.validator = [this](const QString& text) { return numberError(text); };
    weightOptions.fieldKey = QStringLiteral("activity-weight");
    weightOptions.submittable = true;
    m_weightChoice = new WeightChoice(m_weight, weightOptions, col);
    connect(m_weightChoice, &WeightChoice::submitted, this, [this] { runDetached(save()); });
    // m_weightTouched tells save() whether to read the weight from the text or keep the stored
    // number.
    connect(m_weightChoice, &WeightChoice::changed, this, [this] {
        m_weightTouched = true;
        markDirty();
    });
    page.layout->addWidget(m_weightChoice);

    page.layout->addSpacing(8);
    page.layout->addWidget(textLabel(QStringLiteral("Què avalua (competències i criteris)"),
                                     {.style = &TextStyles::titleSmall}, col));
    auto* curriculum = new ActivityCurriculumField(m_scope, m_groupId, m_competencyIds, m_criterionIds, col);
    // The field reports both sets complete on each change, so they replace the old ones and need
    // no merging. The next rebuild hands them back to the new field.
    connect(curriculum, &ActivityCurriculumField::changed, this,
            [this](const QSet<qint64>& competencies, const QSet<qint64>& criteria) {
                m_competencyIds = competencies;
                m_criterionIds = criteria;
                markDirty();
            });
    page.layout->addWidget(curriculum);

    page.layout->addWidget(
        textLabel(QStringLiteral("Descripció (opcional)"), {.style = &TextStyles::labelLarge}, col));
    m_description = new GrowingTextEdit(2, 5, col);
    m_description->setObjectName(QStringLiteral("activity-description"));
    m_description->setAccessibleName(QStringLiteral("Descripció (opcional)"));
    m_description->setPlaceholderText(QStringLiteral("Observacions, criteris, material…"));
    m_description->setPlainText(description);
    // Connected after setPlainText(), because textChanged is also emitted for text set by code and
    // would mark an untouched form as changed.
    connect(m_description, &QPlainTextEdit::textChanged, this, &ActivityForm::markDirty);
    page.layout->addWidget(m_description);

    // Only a stored activity can be deleted, so a new one does not get the button.
    if (m_initial) {
        page.layout->addSpacing(16);
        QPushButton* del = pushButton(
            QStringLiteral("Esborra l'activitat"),
            {.kind = ButtonKind::outlined, .symbol = QStringLiteral("delete"), .ink = &ColorScheme::error},
            col, QStringLiteral("activity-delete"));
        del->setEnabled(!m_busy);
        connect(del, &QPushButton::clicked, this, [this] { runDetached(remove()); });
        page.layout->addWidget(del);
    }
    page.layout->addStretch(1);
    m_column->addWidget(page.scroll, 1);

    // The save button stands below the scroll area, so it stays in sight however long the page is.
    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    m_save = pushButton(
        m_initial ? QStringLiteral("Desa") : QStringLiteral("Desa i posa notes"),
        {.symbol = m_initial ? QStringLiteral("check") : QStringLiteral("edit_note"), .minHeight = 52},
        bottom, QStringLiteral("activity-save"));
    // A rebuild can happen while a write is running; the new button must then start disabled like
    // the old one.
    m_save->setEnabled(!m_busy);
    bottomLayout->addWidget(new ResponsiveCenter(m_save, ResponsiveCenter::defaultMaxWidth, bottom));
    connect(m_save, &QPushButton::clicked, this, [this] { runDetached(save()); });
    // Each build has its own save button, so the registration is repeated with the new one.
    setFormSave(this, m_save);
    m_column->addWidget(bottom);

    // The date warning and the note on the maximum are created empty; this call fills or hides
    // them.
    updateNotes();
    // A new activity opens with the cursor in its name. The focus waits for the event loop to come
    // round, and the timer is dropped if the field is destroyed before that.
    if (first && !m_initial)
        QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
            if (name)
                name->setFocus();
        });
    else if (!focusedName.isEmpty()) {
        // The same control of the new build (the old one is hidden, on its way out).
        QWidget* again = page.scroll->findChild<QWidget*>(focusedName);
        // The save button is in the bottom bar and not in the scroll area, so that is searched
        // second. If the control no longer exists in the new build, the pointer is null and the
        // focus stays where it is.
        if (again == nullptr)
            again = bottom->findChild<QWidget*>(focusedName);
        QTimer::singleShot(0, this, [again = QPointer<QWidget>(again)] {
            if (again)
                again->setFocus(Qt::OtherFocusReason);
        });
    }
    // The new page has no layout yet, so its scroll bar has no range and would cut the value down.
    // Once the event loop runs again the old position can be set.
    QTimer::singleShot(0, page.scroll, [scroll = QPointer<QScrollArea>(page.scroll), scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

QWidget* ActivityForm::numericFields() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    // At this point m_max is still the field of the previous build, if that one was numeric. Its
    // text wins; without text the stored maximum is shown, or 10 when the stored activity is not
    // numeric or there is none. An activity out of 20 therefore opens with 20.
    const QString text = m_max ? m_max->text() : QString();
    m_max = new TextField(QStringLiteral("Nota màxima"), box);
    m_max->setObjectName(QStringLiteral("activity-max"));
    m_max->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_max->setText(text.isEmpty() ? (m_initial && m_initial->activity.type == ActivityType::numeric
                                         ? formatForEdit(m_initial->activity.maxScore)
                                         : QStringLiteral("10"))
                                  : text);
    auto* maxError = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, box,
                               QStringLiteral("activity-max-error"));
    setFieldError(m_max, maxError, std::nullopt);
    column->addWidget(m_max);
    column->addWidget(maxError);
    auto* chipRow = new QWidget(box);
    choiceGroup(chipRow);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (double value : {10.0, 20.0, 100.0}) {
        // parseNumber() gives an empty optional for text that is no number, and that equals none
        // of the values. With 20 in the field the second chip is marked, with 25 none is.
        auto* chip = new MarkedChoiceChip(formatNumber(value), parseNumber(m_max->text()) == value, chipRow);
        // The textChanged handler below finds the chips by this name, so both places must build it
        // in the same way.
        chip->setObjectName(QStringLiteral("activity-max-%1").arg(int(value)));
        // setText() emits textChanged, which moves the mark, but not textEdited. The touched flag,
        // the dirty mark and the notes have to be handled here as well.
        connect(chip, &MarkedChoiceChip::selectedPressed, this, [this, value] {
            m_max->setText(formatNumber(value));
            m_maxTouched = true;
            markDirty();
            updateNotes();
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addWidget(chipRow);
    // The chip equal to the number in the field is marked, whoever wrote it: none for another one.
    connect(m_max, &QLineEdit::textChanged, box, [box](const QString& typed) {
        const std::optional<double> number = parseNumber(typed);
        for (double value : {10.0, 20.0, 100.0})
            if (auto* chip =
                    box->findChild<MarkedChoiceChip*>(QStringLiteral("activity-max-%1").arg(int(value))))
                chip->setSelected(number == value);
    });
    m_maxNote =
        new InlineNote({}, QStringLiteral("info"), nullptr, box, QStringLiteral("activity-max-changed"));
    column->addWidget(m_maxNote);
    // Only typing sets m_maxTouched here, so filling the field during a rebuild does not count as
    // a change of the maximum.
    connect(m_max, &QLineEdit::textEdited, this, [this] {
        m_maxTouched = true;
        markDirty();
        updateNotes();
    });
    return box;
}

// Builds the rubric half of the form: a progress bar while the list loads, a hint if there are no
// rubrics, or the drop-down with the links of the chosen rubric below it.
QWidget* ActivityForm::rubricFields() {
    // There is no maximum to type for a rubric. The null pointer tells updateNotes() and a later
    // numericFields() that no field text exists.
    m_max = nullptr;
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    const auto& rubrics = *m_held->rubrics;
    const bool locked = isLocked();
    if (!rubrics.hasValue() && rubrics.isLoading()) {
        auto* bar = new QProgressBar(box);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        column->addWidget(bar);
    } else if (rubrics.valueOr({}).isEmpty()) {
        column->addWidget(new InlineNote(QStringLiteral("Encara no tens cap rúbrica."),
                                         QStringLiteral("info"), nullptr, box,
                                         QStringLiteral("activity-no-rubrics")));
        m_rubricError =
            textLabel(QStringLiteral("Encara no tens cap rúbrica: crea'n una per poder desar l'activitat."),
                      {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, box,
                      QStringLiteral("activity-rubric-error"));
        m_rubricError->setVisible(m_triedSave);
        column->addWidget(m_rubricError);
    } else {
        column->addWidget(textLabel(QStringLiteral("Rúbrica"), {.style = &TextStyles::labelLarge}, box));
        auto* combo = new QComboBox(box);
        combo->setObjectName(QStringLiteral("activity-rubric"));
        combo->setAccessibleName(QStringLiteral("Rúbrica"));
        // Tells whether the chosen rubric is in the list. A rubric id that the list does not
        // contain selects nothing and shows no links.
        bool shown = false;
        for (const Rubric& r : rubrics.valueOr({})) {
            combo->addItem(r.name, QVariant::fromValue(r.id));
            if (m_rubricId == r.id) {
                combo->setCurrentIndex(combo->count() - 1);
                shown = true;
            }
        }
        // Undoes the automatic selection of the first item, as for the blocks, so an unchosen
        // rubric looks unchosen.
        if (!shown)
            combo->setCurrentIndex(-1);
        combo->setEnabled(!locked);
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            m_rubricId = combo->itemData(index).toLongLong();
            markDirty();
            // The links below depend on the rubric, so the page is built again, but only after
            // this signal of the combo box has finished, since the rebuild removes the box.
            QTimer::singleShot(0, this, &ActivityForm::rebuild);
        });
        column->addWidget(combo);
        m_rubricError = textLabel(QStringLiteral("Tria una rúbrica"),
                                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, box,
                                  QStringLiteral("activity-rubric-error"));
        m_rubricError->setVisible(m_triedSave && !shown);
        column->addWidget(m_rubricError);
        // shown is true only if m_rubricId matched an item, so it holds a value where it is
        // dereferenced.
        if (shown) {
            auto* links = new RubricCriterionLinksField(m_scope, m_groupId, *m_rubricId, m_rubricLinks, box);
            connect(links, &RubricCriterionLinksField::changed, this,
                    [this](const QMap<qint64, qint64>& next) {
                        m_rubricLinks = next;
                        markDirty();
                    });
            column->addWidget(links);
        }
    }
    // With grades present the rubric cannot change, so there is no use in creating another one
    // from here.
    if (!locked) {
        QPushButton* create = pushButton(QStringLiteral("Crea una rúbrica"),
                                         {.kind = ButtonKind::text, .symbol = QStringLiteral("add")}, box,
                                         QStringLiteral("activity-create-rubric"));
        connect(create, &QPushButton::clicked, this, [this] { runDetached(createRubric()); });
        column->addWidget(create, 0, Qt::AlignLeft);
    }
    return box;
}

// Sets the texts and visibility of the two notes without a rebuild, so it can run on each
// keystroke. The terms can report a change before the form is built, hence the check for
// m_outside.
void ActivityForm::updateNotes() {
    if (!m_outside)
        return;
    std::optional<Term> term;
    for (const Term& t : m_scope.terms().valueOr({}))
        if (t.id == m_termId)
            term = t;
    // If the term is not loaded or not found, no warning is given. A day outside the term is only
    // pointed out; save() accepts it.
    const bool outside = term && !dayInRange(m_day, term->startDay, term->endDay);
    m_outside->setText(outside ? AppLocalizations::of().activityDateOutsideTerm(term->name) : QString());
    m_outside->setVisible(outside);
    if (m_maxNote) {
        bool show = false;
        QString text;
        // The note explains what a new maximum means for grades already given, so it needs a
        // numeric activity with grades, an edit of the field and a valid number. The check by
        // numberError() comes last and makes the dereference below possible.
        if (m_initial && m_initial->activity.type == ActivityType::numeric && isLocked() && m_maxTouched &&
            m_max && !numberError(m_max->text())) {
            const double now = *parseNumber(m_max->text());
            const double before = m_initial->activity.maxScore;
            if (now != before) {
                show = true;
                // The example grade is 80 % of the smaller maximum, so it fits under both. Going
                // from 10 to 20, or from 20 to 10, it is 0.8 × 10 = 8.
                const double example = 0.8 * std::min(before, now);
                text = AppLocalizations::of().activityMaxScoreChanged(
                    formatNumber(example), formatNumber(before), formatNumber(now));
            }
        }
        static_cast<InlineNote*>(m_maxNote.data())->setText(text);
        m_maxNote->setVisible(show);
    }
}

void ActivityForm::setType(ActivityType type) {
    if (isLocked() || type == m_type) {
        // The click has already changed the checked state of the button, so both buttons are set
        // back to the type in force.
        if (m_numericButton) {
            m_numericButton->setChecked(m_type == ActivityType::numeric);
            m_rubricButton->setChecked(m_type == ActivityType::rubric);
        }
        return;
    }
    // m_rubricId and the links are kept when changing to numeric, so going back to the rubric type
    // finds the earlier choice.
    m_type = type;
    markDirty();
    QTimer::singleShot(0, this, &ActivityForm::rebuild);
}

void ActivityForm::pickDay(const QString& day) {
    // Confirming the same day changes nothing, so the form must not become dirty and ask about
    // lost changes later.
    if (day == m_day)
        return;
    m_day = day;
    markDirty();
    if (m_date)
        m_date->setText(formatDayLong(m_day));
    updateNotes();
}

void ActivityForm::openDatePicker() {
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("activity-date-picker"));
    dialog->setWindowTitle(QStringLiteral("Data"));
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("activity-date-calendar"));
    calendar->setLocale(QLocale(QLocale::Catalan, QLocale::Spain));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    calendar->setSelectedDate(parseDayKeyDate(m_day));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel·la"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("D'acord"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("activity-date-ok"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // QCalendarWidget emits activated for a double click or Enter on a day, which then works like
    // the accept button.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    column->addWidget(buttons);
    calendar->setFocus();
    QPointer<ActivityForm> self(this);
    // finished arrives for both accepting and rejecting, so the dialog is disposed of in one
    // place. Only an accepted result passes the day on.
    connect(dialog, &QDialog::finished, this, [self, dialog, calendar](int result) {
        if (self && result == QDialog::Accepted)
            self->pickDay(dayKey(calendar->selectedDate()));
        dialog->deleteLater();
    });
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once and does not run an event loop of its own; the result comes later
    // through finished.
    dialog->open();
}

// Validates all fields, collects them in a draft, then creates or updates the activity. The checks
// do not stop at the first error, so the user sees all of them at once.
QCoro::Task<void> ActivityForm::save() {
    // Rejects a second save during a write, and a save while no form is built.
    if (m_busy || !m_name)
        co_return;
    m_triedSave = true;
    bool valid = true;
    const QString name = m_name->text().trimmed();
    auto* nameError = findChild<QLabel*>(QStringLiteral("activity-name-error"));
    setFieldError(m_name, nameError,
                  name.isEmpty() ? std::optional(QStringLiteral("Obligatori")) : std::nullopt);
    valid = valid && !name.isEmpty();
    const std::optional<qint64> category = effectiveCategoryId();
    if (m_blockError)
        m_blockError->setVisible(!category);
    valid = valid && category.has_value();
    if (m_type == ActivityType::numeric && m_max) {
        const auto error = numberError(m_max->text());
        setFieldError(m_max, findChild<QLabel*>(QStringLiteral("activity-max-error")), error);
        valid = valid && !error;
    }
    if (m_type == ActivityType::rubric) {
        // An empty list blocks saving only once it has loaded. While it is still loading, an
        // activity that already has its rubric can be saved.
        const bool none = m_held->rubrics->hasValue() && m_held->rubrics->value()->isEmpty();
        if (m_rubricError)
            m_rubricError->setVisible(none || !m_rubricId);
        valid = valid && !none;
    }
    // validate() stands first on purpose: with valid in front, the && would skip it after an
    // earlier error and the weight would not show its own.
    valid = m_weightChoice->validate() && valid;
    if (!valid)
        co_return;
    if (m_type == ActivityType::rubric && !m_rubricId) {
        showSnack(this, QStringLiteral("Tria una rúbrica"));
        co_return;
    }

    ActivityDraft draft;
    draft.categoryId = *category;
    draft.name = name;
    draft.day = m_day;
    draft.description = m_description->toPlainText().trimmed();
    draft.type = m_type;
    draft.rubricId = m_type == ActivityType::rubric ? m_rubricId : std::nullopt;
    // An untouched maximum keeps the stored number, because the field holds only its formatted
    // text and reading that back could change it. For a rubric the maximum is fixed at 10,
    // whatever the numeric field held before.
    if (m_type == ActivityType::numeric)
        draft.maxScore = m_initial && m_initial->activity.type == ActivityType::numeric && !m_maxTouched
                             ? m_initial->activity.maxScore
                             : *parseNumber(m_max->text());
    else
        draft.maxScore = 10;
    // The same rule for the weight: only a change by the user replaces the stored number.
    draft.weight =
        m_initial && !m_weightTouched ? m_initial->activity.weight : *parseNumber(m_weight->text());
    const ActivityLinks links{m_competencyIds, m_criterionIds, m_rubricLinks};
    // The database job gets copies of what it needs, so it does not reach into the form, which may
    // be destroyed while the job runs.
    const qint64 groupId = m_groupId;

    // From here until the outcome is handled, a second save or a delete is refused, and the page's
    // back guard lets the user leave without a question.
    m_busy = true;
    m_save->setEnabled(false);
    QPointer<ActivityForm> self(this);
    try {
        if (!m_initial) {
            auto creating = whileAlive(this, m_scope.database().run([groupId, draft, links](Db& db) {
                return createActivity(db, groupId, draft, links);
            }));
            const std::optional<qint64> id = co_await creating;
            if (!id || !self)
                co_return;
            showSnack(this, QStringLiteral("Activitat creada"));
            // The form is replaced by the page of the new activity, so going back does not return
            // to it. m_busy stays set, so this form cannot create the activity a second time on
            // its way out.
            if (Router* router = Router::of(this))
                router->replaceFrom(this, location::activity(m_groupId, *id));
            co_return;
        }
        const ActivityInitial initial = *m_initial;
        auto updating = whileAlive(this, m_scope.database().run([groupId, initial, draft, links](Db& db) {
            return updateActivityChecked(db, groupId, initial, draft, links);
        }));
        const std::optional<ActivityEditOutcome> outcome = co_await updating;
        if (!outcome || !self)
            co_return;
        // Grades were found at the moment of writing. Type and rubric return to their stored
        // values, while the other fields keep what was typed. m_busy is cleared before rebuild(),
        // since the new save button takes its enabled state from it.
        if (std::holds_alternative<ActivityTypeLocked>(*outcome)) {
            m_busy = false;
            m_type = m_initial->activity.type;
            m_rubricId = m_initial->activity.rubricId;
            rebuild();
            showSnack(this, QStringLiteral(
                                "Com que ja hi ha notes posades, no es pot canviar el tipus de nota ni la "
                                "rúbrica. Si cal, crea una activitat nova."));
            co_return;
        }
        // The new maximum is lower than a grade already given. The form stays as typed, and the
        // message names the highest grade so that the user can correct the number.
        if (const auto* below = std::get_if<ActivityMaxBelowGrades>(&*outcome)) {
            m_busy = false;
            m_save->setEnabled(true);
            showSnack(this, AppLocalizations::of().activityMaxScoreBelowGrades(formatNumber(below->highest)));
            co_return;
        }
        // The changes are stored, so the form no longer counts as dirty when the page closes.
        m_dirty = false;
        Q_EMIT leave(QStringLiteral("Desat"), false, location::activity(m_groupId, m_initial->activity.id));
    } catch (...) {
        // The exception can arrive after the form is gone, and then there is no button or page to
        // show it on.
        if (self)
            showWriteFailure();
    }
}

// Asks for confirmation with the number of grades that would be lost, then deletes.
// m_deletePending covers the counting and the dialog, so a second click does not open another
// dialog; m_busy covers only the deletion itself.
QCoro::Task<void> ActivityForm::remove() {
    if (m_busy || m_deletePending || !m_initial)
        co_return;
    m_deletePending = true;
    const qint64 id = m_initial->activity.id;
    QPointer<ActivityForm> self(this);
    // Both counts are read in one job, so the dialog needs a single wait before it opens.
    auto counting = whileAlive(this, m_scope.database().run([id](Db& db) {
        return std::pair<int, int>(ActivityQueries::getActivityGradedCount(db, id),
                                   ActivityQueries::getActivityCommentOnlyCount(db, id));
    }));
    std::optional<std::pair<int, int>> counts;
    try {
        counts = co_await counting;
    } catch (...) {
        // Released so that the user can press delete again after a failed count.
        if (self)
            m_deletePending = false;
        throw; // the app's handler of uncaught failures reports it
    }
    if (!counts || !self)
        co_return;
    const AppLocalizations& l10n = AppLocalizations::of();
    QStringList body{l10n.activityDeleteBody(counts->first)};
    // Comments without a grade get their own sentence only if there are some. With 12 grades and 3
    // such comments the text has both sentences before the final warning; with 0 comments the
    // second is left out.
    if (counts->second > 0)
        body << l10n.activityDeleteBodyComments(counts->second);
    body << QStringLiteral("Aquesta acció no es pot desfer.");
    const bool confirmed = co_await confirmDialog(this, QStringLiteral("Esborra"),
                                                  l10n.activityDeleteTitle(m_initial->activity.name), true,
                                                  body.join(QLatin1Char(' ')));
    // The form can disappear while the dialog is open, so its members are not touched before this
    // check.
    if (!self)
        co_return;
    m_deletePending = false;
    if (!confirmed)
        co_return;
    m_busy = true;
    m_save->setEnabled(false);
    auto deleting = whileAlive(
        this, m_scope.database().run([id](Db& db) { return GradebookRepository::deleteActivity(db, id); }));
    try {
        if (!co_await deleting || !self)
            co_return;
    } catch (...) {
        if (self)
            showWriteFailure();
        co_return;
    }
    m_dirty = false;
    // The activity's own page no longer makes sense, so no fallback is given and the screen goes
    // to the group's grades if it cannot pop. The flag says that the subject of the page was
    // deleted.
    Q_EMIT leave(QStringLiteral("Activitat esborrada"), true, QString());
}

// True means leave and lose the changes. The back guard of the edit screen calls it for a dirty
// form that is not busy.
QCoro::Task<bool> ActivityForm::confirmDiscard() {
    co_return co_await confirmDialog(this, QStringLiteral("Surt sense desar"),
                                     QStringLiteral("Vols sortir sense desar?"), true,
                                     QStringLiteral("Es perdran els canvis que has fet."));
}

// Opens the page for a new rubric after noting which ones exist. The ids must be read before the
// page opens; read later, they could already include the new rubric and it would not be
// recognised.
QCoro::Task<void> ActivityForm::createRubric() {
    QPointer<ActivityForm> self(this);
    // Read from the database and not from the watched list, which may not have loaded yet.
    auto reading = whileAlive(this, m_scope.database().run([](Db& db) {
        QSet<qint64> ids;
        for (const Rubric& r : RubricsRepository::getRubrics(db))
            ids.insert(r.id);
        return ids;
    }));
    const std::optional<QSet<qint64>> before = co_await reading;
    if (!before || !self)
        co_return;
    m_held->rubricsBefore = *before;
    m_held->rubricWatch = m_scope.watch<ActivityRubricsValue>(0);
    connect(m_held->rubricWatch.get(), &LiveBase::changed, this, &ActivityForm::pickRubricFromList,
            Qt::UniqueConnection);
    if (Router* router = Router::of(this))
        runDetached([](QPointer<Router> r) -> QCoro::Task<void> {
            if (!r)
                co_return;
            auto pushing = r->push(location::rubricNew());
            co_await pushing;
        }(router));
}

// Runs on each change of the rubric list and picks the one that was not there before. With 3 and 5
// noted and 3, 5 and 9 in the list, it chooses 9.
void ActivityForm::pickRubricFromList() {
    if (!m_held->rubricWatch || !m_held->rubricWatch->hasValue())
        return;
    QList<qint64> fresh;
    for (const Rubric& r : *m_held->rubricWatch->value())
        if (!m_held->rubricsBefore.contains(r.id))
            fresh << r.id;
    // With no new rubric yet it goes on waiting. With two or more it cannot tell which one the
    // user means, so it chooses none.
    if (fresh.size() != 1)
        return;
    disconnect(m_held->rubricWatch.get(), nullptr, this, nullptr);
    m_held->rubricWatch.reset();
    m_rubricId = fresh.first();
    markDirty();
    // Deferred, so that the page is built again only after the list's change signal has been
    // delivered.
    QTimer::singleShot(0, this, &ActivityForm::rebuild);
}

} // namespace brevalo
