/*
 * Runs the form that creates a group or, when given an id, edits one. A new group gets its form at
 * once, and the remembered stage and a starting colour arrive later; an existing one shows a
 * spinner until it is read, then the form or a not-found page. The screen holds the chosen stage,
 * subject, cycle, students and colour and pushes them into child widgets, which report back by
 * signals. Saving copies the fields and writes them in one transaction. The waiting is done in
 * coroutines, which stop if the screen has gone meanwhile.
 */
#include "features/groups/edit/group_edit_screen.h"
#include "data/repositories/groups_repository.h"

#include "base/format.h"
#include "base/while_alive.h"
#include "features/competencies/curriculum_stage.h"
#include "features/groups/edit/curriculum_choice.h"
#include "features/groups/edit/group_color_picker.h"
#include "features/groups/edit/group_edit_parts.h"
#include "features/groups/edit/group_form_fields.h"
#include "features/groups/group_actions.h"
#include "features/groups/group_card.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"

#include <qcoro/qcorofuture.h>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Goes by the number of students copied, not by whether a group was picked: a pick that copied 0
// students still gets the text that invites the user to add some.
QString groupCreatedMessage(int copied) {
    if (copied < 1)
        return QStringLiteral("S'ha creat el grup. Ara hi pots afegir els alumnes.");
    return AppLocalizations::of().groupsCreatedWithStudentsSnack(copied);
}

} // namespace

GroupEditScreen::GroupEditScreen(AppScope& scope, std::optional<qint64> groupId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId), m_color(kDefaultGroupColor) {
    setObjectName(QStringLiteral("group-edit-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page =
        new PageScaffold(isNew() ? QStringLiteral("Nou grup") : QStringLiteral("Edita el grup"), false, this);
    layout->addWidget(m_page);
    m_saveAction =
        appBarAction(QStringLiteral("check"), QStringLiteral("Desa"), QStringLiteral("save-action"), m_page);
    connect(m_saveAction, &QToolButton::clicked, this, [this] { runDetached(save()); });
    m_page->appBar()->addAction(m_saveAction);

    m_stack = new QStackedWidget(m_page);
    m_page->bodyLayout()->addWidget(m_stack);
    auto* loading = new QWidget(m_stack);
    loading->setObjectName(QStringLiteral("group-edit-loading"));
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    if (isNew()) {
        // Connected before follow() so that no change is missed. Both updates test for their
        // widgets first, so a stage may arrive before buildForm() has run.
        connect(&m_lastStage, &LiveBase::changed, this, [this] {
            updateStageTexts();
            updateCurriculum();
        });
        m_lastStage.follow(watchLastCurriculumStage(scope.database()));
        // The form has to exist before loadNew() starts, because that ends by marking a swatch in
        // it.
        buildForm();
        showForm();
        runDetached(loadNew());
    } else {
        m_loading = true;
        // There is nothing to save until the group is read; loadEdit() shows the action again only
        // when it finds one.
        m_saveAction->hide();
        runDetached(loadEdit());
    }
}

// For a new group a stage chosen by hand wins over the remembered one, so a late load cannot undo
// the choice, and eso stands in while neither exists. When editing, eso holds until loadEdit() has
// read the group's stage.
CurriculumStage GroupEditScreen::shownStage() const {
    if (isNew())
        return m_chosenStage.value_or(m_lastStage.valueOr(CurriculumStage::eso));
    return m_editStage.value_or(CurriculumStage::eso);
}

QCoro::Task<void> GroupEditScreen::loadNew() {
    auto counting =
        whileAlive(this, m_scope.database().run([](Db& db) { return GroupsRepository::countGroups(db); }));
    std::optional<int> count;
    try {
        count = co_await counting;
    } catch (...) {
        co_return; // the default colour stays
    }
    // A colour clicked during the wait has to stay, so the colour derived from the count is
    // dropped in that case.
    if (!count || m_colorByHand)
        co_return;
    m_color = groupColorForCount(*count);
    m_colors->setColor(m_color);
}

QCoro::Task<void> GroupEditScreen::loadEdit() {
    const qint64 id = *m_groupId;
    // Both reads start now; the stage only changes the texts of the form.
    auto readingGroup = whileAlive(this, readGroup());
    auto readingStage =
        whileAlive(this, m_scope.database().run([id](Db& db) { return groupCurriculumStage(db, id); }));
    std::optional<ClassGroup> group;
    try {
        // The two optionals mean different things: an empty outer one gives no result to go on
        // with and ends the coroutine, while an empty inner one means the query found no group and
        // leads to the not-found page.
        const std::optional<std::optional<ClassGroup>> read = co_await readingGroup;
        if (!read)
            co_return;
        group = *read;
    } catch (...) {
        // A failed read counts as no group.
    }
    m_loading = false;
    if (group) {
        m_group = group;
        // Set before buildForm(), which hands it to the colour picker. The name and the subject
        // come after it, since their fields do not exist earlier.
        m_color = group->color;
        buildForm();
        m_name->setText(group->name);
        m_subjectField->setText(group->subject);
        m_saveAction->show();
        showForm();
    } else {
        m_notFound = true;
        auto* empty = new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup"));
        empty->setObjectName(QStringLiteral("group-not-found"));
        m_stack->addWidget(empty);
        m_stack->setCurrentWidget(empty);
    }
    // Awaited last, so that a slow stage does not hold up the form. This also runs after the
    // not-found page is shown, where updateStageTexts() returns at once for want of a name field.
    try {
        const std::optional<CurriculumStage> stage = co_await readingStage;
        if (!stage)
            co_return;
        m_editStage = *stage;
    } catch (...) {
        co_return; // the texts stay those of eso
    }
    updateStageTexts();
}

// Builds the form for both modes: curriculum and student import only for a new group, archive and
// delete only for an existing one. Code that serves both modes therefore has to test the pointers
// of the optional sections before using them.
void GroupEditScreen::buildForm() {
    const ScrollColumn page = scrollColumn({.maxWidth = 600, .margins = {16, 16, 16, 32}, .spacing = 12},
                                           m_stack, QStringLiteral("group-edit-form"));
    m_form = page.column;
    QVBoxLayout* column = page.layout;

    m_name = new TextField(QStringLiteral("Nom del grup"), m_form);
    m_name->setObjectName(QStringLiteral("group-name"));
    limitStoredLength(m_name, kGroupNameLength);
    column->addWidget(m_name);
    m_nameError =
        textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error, .wrap = false}, m_form,
                  QStringLiteral("group-name-error"));
    m_nameError->setContentsMargins(16, 0, 16, 0);
    setFieldError(m_name, m_nameError, std::nullopt);
    column->addWidget(m_nameError);

    m_subjectField = new TextField(groupsSubjectLabelFor(shownStage()), m_form);
    m_subjectField->setObjectName(QStringLiteral("group-subject"));
    setFieldHint(m_subjectField, QStringLiteral("P. ex.: Matemàtiques"));
    limitStoredLength(m_subjectField, kGroupNameLength);
    column->addWidget(m_subjectField);
    connect(m_name, &QLineEdit::returnPressed, m_subjectField, [this] { m_subjectField->setFocus(); });
    connect(m_subjectField, &QLineEdit::returnPressed, this, [this] { runDetached(save()); });

    if (isNew()) {
        column->addSpacing(12);
        m_curriculum = new CurriculumChoice(m_scope, m_form);
        connect(m_curriculum, &CurriculumChoice::stageChosen, this, &GroupEditScreen::chooseStage);
        connect(m_curriculum, &CurriculumChoice::subjectChosen, this, &GroupEditScreen::chooseSubject);
        connect(m_curriculum, &CurriculumChoice::cycleChosen, this, [this](const QString& cycle) {
            m_cycle = cycle;
            updateCurriculum();
        });
        column->addWidget(m_curriculum);

        m_importChoice = new ImportStudentsChoice(m_form);
        connect(m_importChoice, &ImportStudentsChoice::pickRequested, this,
                [this] { runDetached(pickImport()); });
        // The stored choice and the card have to go together: startCreate() copies the students in
        // m_students, whatever the card shows.
        connect(m_importChoice, &ImportStudentsChoice::clearRequested, this, [this] {
            m_students.reset();
            m_importChoice->setChoice(std::nullopt);
        });
        m_toImport = new StudentsToImport(m_scope, this);
        // The signal reports only later changes, so the present value is applied by hand first.
        m_importChoice->setVisible(m_toImport->value());
        connect(m_toImport, &StudentsToImport::changed, m_importChoice, &QWidget::setVisible);
        column->addSpacing(12);
        column->addWidget(m_importChoice);
    }

    column->addSpacing(12);
    column->addWidget(
        textLabel(QStringLiteral("Color"), {.style = &TextStyles::titleMedium, .wrap = false}, m_form));
    m_colors = new GroupColorPicker(m_color, m_form);
    // This signal comes only from a click, so the flag marks a colour the user picked; the one set
    // by loadNew() does not pass through here.
    connect(m_colors, &GroupColorPicker::colorPicked, this, [this](qint64 color) {
        m_color = color;
        m_colorByHand = true;
    });
    column->addWidget(m_colors);

    column->addSpacing(16);
    m_saveButton = pushButton(isNew() ? QStringLiteral("Crea el grup") : QStringLiteral("Desa"),
                              {.symbol = QStringLiteral("check"), .minHeight = 52}, m_form,
                              QStringLiteral("save-button"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { runDetached(save()); });
    setFormSave(this, m_saveButton);
    column->addWidget(m_saveButton);

    if (!isNew()) {
        column->addSpacing(8);
        auto* divider = new QFrame(m_form);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        // The style sheet contains a fixed colour name, so it is written in a callback that reads
        // the current theme, not just once here.
        followTheme(divider, [](QWidget* w) {
            w->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                 .arg(currentTheme().scheme.outlineVariant.name()));
        });
        column->addWidget(divider);
        column->addSpacing(8);
        auto* archive = new GroupArchiveButton(m_scope, *m_groupId, m_form);
        connect(archive, &GroupArchiveButton::toggleRequested, this,
                [this](bool archived) { runDetached(toggleArchived(archived)); });
        column->addWidget(archive);
        auto* remove = pushButton(
            QStringLiteral("Esborra el grup"),
            {.kind = ButtonKind::text, .symbol = QStringLiteral("delete"), .ink = &ColorScheme::error},
            m_form, QStringLiteral("delete-group"));
        connect(remove, &QPushButton::clicked, this, [this] { runDetached(deleteGroup()); });
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    m_stack->addWidget(page.scroll);
    m_formPage = page.scroll;
    // Brings the new widgets up to date with the state held so far, since a call made before they
    // existed would have changed nothing.
    updateStageTexts();
    updateCurriculum();
}

void GroupEditScreen::showForm() {
    if (!m_form)
        return;
    m_stack->setCurrentWidget(m_formPage);
    // Only a new group starts with the cursor in the name. The focus is set once control returns
    // to the event loop, after the page has been switched, and the field may have been deleted by
    // then.
    if (isNew())
        QTimer::singleShot(0, m_name, [name = QPointer<TextField>(m_name)] {
            if (name)
                name->setFocus();
        });
}

void GroupEditScreen::updateStageTexts() {
    if (!m_name)
        return;
    const CurriculumStage stage = shownStage();
    // Only the hint and the label follow the stage; text already typed is left alone.
    setFieldHint(m_name, groupsNameHintFor(stage));
    m_subjectField->setLabel(groupsSubjectLabelFor(stage));
}

void GroupEditScreen::updateCurriculum() {
    if (m_curriculum)
        m_curriculum->setChoice(shownStage(), m_subject, m_cycle);
}

// The choice narrows from stage to subject to cycle, so a change at one level clears those below
// it: a subject from one stage's catalogue has no place in another. Choosing the same stage again
// clears them too.
void GroupEditScreen::chooseStage(CurriculumStage stage) {
    m_chosenStage = stage;
    m_subject.reset();
    m_cycle.reset();
    updateStageTexts();
    updateCurriculum();
}

void GroupEditScreen::chooseSubject(const std::optional<CurriculumSubject>& subject) {
    m_subject = subject;
    m_cycle.reset();
    if (subject) {
        const QStringList cycles = subject->cycles();
        // A single cycle leaves nothing to ask, so it is taken at once. With two cycles m_cycle
        // stays empty, and save() refuses until one is picked.
        if (cycles.size() == 1)
            m_cycle = cycles.first();
        // The subject's name fills the field only when that is blank, so typed text is never
        // replaced here. After a first subject has filled it, picking a second one leaves the
        // first name standing.
        if (m_subjectField->text().trimmed().isEmpty())
            m_subjectField->setText(subject->name);
    }
    updateCurriculum();
}

// Both save controls follow the one flag, so they cannot disagree. The button is missing until the
// form is built, while the app bar's action exists from the start.
void GroupEditScreen::updateSaving() {
    m_saveAction->setEnabled(!m_saving);
    if (m_saveButton)
        m_saveButton->setEnabled(!m_saving);
}

QCoro::Task<void> GroupEditScreen::pickImport() {
    QPointer<GroupEditScreen> self(this);
    const auto picked = co_await pickStudentsFromGroup(this, m_scope);
    // Ending without a pick leaves the earlier choice in place. The screen is tested first because
    // it may have closed during the wait.
    if (!self || !picked)
        co_return;
    m_students = picked;
    if (m_importChoice)
        m_importChoice->setChoice(m_students);
}

QFuture<std::pair<qint64, int>> GroupEditScreen::startCreate() const {
    // Everything is copied into locals because the lambda below captures by value: naming a member
    // inside it would capture the screen's pointer instead, and the screen may be gone when the
    // transaction runs.
    const QString name = m_name->text();
    const QString subjectText = m_subjectField->text();
    const qint64 color = m_color;
    // The same order of preference as in shownStage(), so the stage stored is the one the form
    // shows.
    const CurriculumStage stage = m_chosenStage.value_or(m_lastStage.valueOr(CurriculumStage::eso));
    const auto subject = m_subject;
    const auto cycle = m_cycle;
    const auto students = m_students;
    // One transaction: the group, the remembered stage, its competencies and the copied students
    // are stored together or not at all.
    return m_scope.database().transaction([=](Db& db) {
        const qint64 groupId = GroupsRepository::createGroup(db, name, subjectText, color, stage);
        rememberCurriculumStage(db, stage);
        // save() turns away a subject without a cycle, so when this is skipped on that path, no
        // subject was chosen.
        if (subject && cycle)
            addFromCurriculum(db, *cycle, groupId, subject->competencyNumbers(), *subject);
        int copied = 0;
        if (students)
            copied = GroupsRepository::copyStudents(db, students->studentIds, groupId);
        return std::pair<qint64, int>(groupId, copied);
    });
}

QFuture<int> GroupEditScreen::startUpdate() const {
    const qint64 id = *m_groupId;
    GroupChanges changes;
    // The values are set against the group as it was loaded into the form, not as it is stored
    // now. Trimming first makes "3A " and "3A" the same name. Without a loaded group the changes
    // stay empty.
    if (m_group) {
        changes.name = editedValue(m_name->text().trimmed(), m_group->name);
        changes.subject = editedValue(m_subjectField->text().trimmed(), m_group->subject);
        changes.color = editedValue(m_color, m_group->color);
    }
    return m_scope.database().transaction(
        [id, changes](Db& db) { return GroupsRepository::updateGroup(db, id, changes); });
}

QFuture<std::optional<ClassGroup>> GroupEditScreen::readGroup() const {
    const qint64 id = *m_groupId;
    return m_scope.database().run([id](Db& db) { return GroupsRepository::getGroup(db, id); });
}

QCoro::Task<void> GroupEditScreen::save() {
    // The app bar, the button and Return in the subject field all lead here. The flag turns away a
    // second call while the first one waits, so a double press creates one group, not two.
    if (m_saving || !m_form)
        co_return;
    const std::optional<QString> nameError = validateGroupName(m_name->text());
    // Called without an error as well, which clears the message left by an earlier attempt.
    setFieldError(m_name, m_nameError, nameError);
    if (nameError)
        co_return;
    // Tested before m_saving is set, so that returning here leaves the save controls enabled.
    if (m_subject && !m_cycle) {
        showSnack(this, curriculumPickCycleFirstFor(m_subject->stage));
        co_return;
    }
    m_saving = true;
    updateSaving();
    // Kept until after the branches, so that creating and updating share one way to show a failure
    // and enable the controls again.
    std::exception_ptr failure;
    if (isNew()) {
        auto creating = whileAlive(this, startCreate());
        std::optional<std::pair<qint64, int>> created;
        try {
            created = co_await creating;
        } catch (...) {
            failure = std::current_exception();
        }
        // Neither a result nor a failure means there is no screen left to update, so the coroutine
        // ends without touching a member, m_saving included.
        if (!created && !failure)
            co_return;
        if (created) {
            if (Router* router = Router::of(this)) {
                // Back under the new group, the focus is on its card: Return there only opens it.
                router->focusBelowOn(this, groupCardName(created->first));
                // The form itself is replaced, so Back from the new group skips it and lands on
                // the screen below, whose focus was set just before.
                router->replaceFrom(this, location::group(created->first, GroupTab::students),
                                    groupShellSnackExtra(groupCreatedMessage(created->second)));
            }
        }
    } else {
        auto updating = whileAlive(this, startUpdate());
        std::optional<int> updated;
        try {
            updated = co_await updating;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!updated && !failure)
            co_return;
        if (updated) {
            if (Router* router = Router::of(this)) {
                // With a screen below, the message is handed back to it by the pop. When the form
                // was opened directly there is none, so the router goes to the group and the
                // message travels with the route.
                if (router->canPop())
                    router->pop(QVariant::fromValue(PopSnack{QStringLiteral("Desat"), std::nullopt, false}));
                else
                    router->go(location::group(*m_groupId), groupShellSnackExtra(QStringLiteral("Desat")));
            }
        }
    }
    if (failure) {
        // The form shows the failure without recording it; what was typed stays.
        const AppLocalizations& l10n = AppLocalizations::of(this);
        showSnack(this, l10n.commonErrorDetail(friendlyError(FailureRef(failure), l10n)));
    }
    // Reached after a success as well as a failure, so the form can be saved again if it is still
    // open.
    m_saving = false;
    updateSaving();
}

// Reads the group afresh, so that archiving and deleting work on what is stored now and not on the
// copy loaded into the form. A failed read is reported here; callers get nullopt for that as for a
// missing group, and simply stop.
QCoro::Task<std::optional<ClassGroup>> GroupEditScreen::currentGroup() {
    auto reading = whileAlive(this, readGroup());
    try {
        if (const std::optional<std::optional<ClassGroup>> read = co_await reading)
            co_return *read;
    } catch (...) {
        showErrorOn(SnackMessenger::of(this), AppLocalizations::of(this), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<void> GroupEditScreen::toggleArchived(bool archived) {
    QPointer<GroupEditScreen> self(this);
    const auto group = co_await currentGroup();
    if (!group || !self)
        co_return;
    // Nothing of the screen is used after this wait, so it needs no further test. The archive
    // button is not updated from here either: it follows the group and swaps itself.
    co_await setGroupArchived(this, m_scope, *group, archived);
}

QCoro::Task<void> GroupEditScreen::deleteGroup() {
    QPointer<GroupEditScreen> self(this);
    const auto group = co_await currentGroup();
    if (!group || !self)
        co_return;
    const bool deleted = co_await confirmDeleteGroup(this, m_scope, *group);
    // A deletion that is declined leaves the form open as it was. The screen is tested again
    // because the confirmation is a second wait.
    if (!deleted || !self)
        co_return;
    // Goes to the root instead of popping, since the screen below may belong to the group that was
    // just deleted.
    if (Router* router = Router::of(this))
        router->go(QStringLiteral("/"));
}

} // namespace brevalo
