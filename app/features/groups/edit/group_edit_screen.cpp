#include "features/groups/edit/group_edit_screen.h"
#include "data/repositories/groups_repository.h"

#include "ui/error_reporting.h"
#include "l10n/friendly_error.h"
#include "ui/feedback.h"
#include "base/format.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"
#include "features/groups/edit/curriculum_choice.h"
#include "features/groups/edit/curriculum_stage.h"
#include "features/groups/edit/group_color_picker.h"
#include "features/groups/edit/group_edit_parts.h"
#include "features/groups/edit/group_form_fields.h"
#include "features/groups/group_actions.h"
#include "l10n/app_localizations.h"

#include <qcoro/qcorofuture.h>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

QString groupCreatedMessage(int copied) {
    if (copied < 1)
        return QStringLiteral("S'ha creat el grup. Ara hi pots afegir els alumnes.");
    return AppLocalizations::of().groupsCreatedWithStudentsSnack(copied);
}

QSet<int> allNumbers(const CurriculumSubject& subject) {
    QSet<int> numbers;
    for (const CurriculumCompetency& c : subject.competencies)
        numbers.insert(c.number);
    return numbers;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(currentTheme().text.titleMedium);
    return label;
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
        connect(&m_lastStage, &LiveBase::changed, this, [this] {
            updateStageTexts();
            updateCurriculum();
        });
        m_lastStage.follow(watchLastCurriculumStage(scope.database()));
        buildForm();
        showForm();
        loadNew();
    } else {
        m_loading = true;
        m_saveAction->hide();
        loadEdit();
    }
}

CurriculumStage GroupEditScreen::shownStage() const {
    if (isNew())
        return m_chosenStage.value_or(m_lastStage.valueOr(CurriculumStage::eso));
    return m_editStage.value_or(CurriculumStage::eso);
}

void GroupEditScreen::loadNew() {
    QPointer<GroupEditScreen> self(this);
    m_scope.database()
        .run([](Db& db) { return GroupsRepository::countGroups(db); })
        .then(this, [self](QFuture<int> done) {
            int count = 0;
            try {
                count = done.result();
            } catch (...) {
                return; // the default colour stays
            }
            if (!self || self->m_colorByHand)
                return;
            self->m_color = groupColorForCount(count);
            self->m_colors->setColor(self->m_color);
        });
}

void GroupEditScreen::loadEdit() {
    QPointer<GroupEditScreen> self(this);
    const qint64 id = *m_groupId;
    m_scope.database()
        .run([id](Db& db) { return GroupsRepository::getGroup(db, id); })
        .then(this, [self](QFuture<std::optional<ClassGroup>> done) {
            if (!self)
                return;
            std::optional<ClassGroup> group;
            try {
                group = done.result();
            } catch (...) {
                // A failed read counts as no group.
            }
            self->m_loading = false;
            if (!group) {
                self->m_notFound = true;
                auto* empty =
                    new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup"));
                empty->setObjectName(QStringLiteral("group-not-found"));
                self->m_stack->addWidget(empty);
                self->m_stack->setCurrentWidget(empty);
                return;
            }
            self->m_group = group;
            self->m_color = group->color;
            self->buildForm();
            self->m_name->setText(group->name);
            self->m_subjectField->setText(group->subject);
            self->m_saveAction->show();
            self->showForm();
        });
    m_scope.database()
        .run([id](Db& db) { return groupCurriculumStage(db, id); })
        .then(this, [self](QFuture<CurriculumStage> done) {
            if (!self)
                return;
            try {
                self->m_editStage = done.result();
            } catch (...) {
                return; // the texts stay those of eso
            }
            self->updateStageTexts();
        });
}

void GroupEditScreen::buildForm() {
    const AppTheme& theme = currentTheme();
    auto* scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("group-edit-form"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* outer = new QWidget();
    auto* outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(16, 16, 16, 32);
    m_form = new QWidget(outer);
    m_form->setMaximumWidth(600);
    outerRow->addStretch(1);
    outerRow->addWidget(m_form, 100);
    outerRow->addStretch(1);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_name = new TextField(QStringLiteral("Nom del grup"), m_form);
    m_name->setObjectName(QStringLiteral("group-name"));
    limitStoredLength(m_name, kGroupNameLength);
    column->addWidget(m_name);
    m_nameError = new QLabel(m_form);
    m_nameError->setObjectName(QStringLiteral("group-name-error"));
    m_nameError->setFont(theme.text.bodySmall);
    m_nameError->setContentsMargins(16, 0, 16, 0);
    setThemeTextColor(m_nameError, &ColorScheme::error);
    m_nameError->hide();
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
        connect(m_importChoice, &ImportStudentsChoice::clearRequested, this, [this] {
            m_students.reset();
            m_importChoice->setChoice(std::nullopt);
        });
        m_toImport = new StudentsToImport(m_scope, this);
        m_importChoice->setVisible(m_toImport->value());
        connect(m_toImport, &StudentsToImport::changed, m_importChoice, &QWidget::setVisible);
        column->addSpacing(12);
        column->addWidget(m_importChoice);
    }

    column->addSpacing(12);
    column->addWidget(heading(QStringLiteral("Color"), m_form));
    m_colors = new GroupColorPicker(m_color, m_form);
    connect(m_colors, &GroupColorPicker::colorPicked, this, [this](qint64 color) {
        m_color = color;
        m_colorByHand = true;
    });
    column->addWidget(m_colors);

    column->addSpacing(16);
    m_saveButton = new QPushButton(isNew() ? QStringLiteral("Crea el grup") : QStringLiteral("Desa"), m_form);
    m_saveButton->setObjectName(QStringLiteral("save-button"));
    setButtonKind(m_saveButton, ButtonKind::filled);
    m_saveButton->setIcon(symbolIcon(QStringLiteral("check"), theme.scheme.onPrimary, 20));
    m_saveButton->setMinimumHeight(52);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { runDetached(save()); });
    column->addWidget(m_saveButton);

    if (!isNew()) {
        column->addSpacing(8);
        auto* divider = new QFrame(m_form);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setStyleSheet(
            QStringLiteral("background: %1; border: none;").arg(theme.scheme.outlineVariant.name()));
        column->addWidget(divider);
        column->addSpacing(8);
        auto* archive = new GroupArchiveButton(m_scope, *m_groupId, m_form);
        connect(archive, &GroupArchiveButton::toggleRequested, this,
                [this](bool archived) { runDetached(toggleArchived(archived)); });
        column->addWidget(archive);
        auto* remove = new QPushButton(QStringLiteral("Esborra el grup"), m_form);
        remove->setObjectName(QStringLiteral("delete-group"));
        setButtonKind(remove, ButtonKind::text);
        remove->setProperty("brevaloTextColor", theme.scheme.error);
        remove->setIcon(symbolIcon(QStringLiteral("delete"), theme.scheme.error, 20));
        connect(remove, &QPushButton::clicked, this, [this] { runDetached(deleteGroup()); });
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    scroll->setWidget(outer);
    m_stack->addWidget(scroll);
    m_formPage = scroll;
    updateStageTexts();
    updateCurriculum();
}

void GroupEditScreen::showForm() {
    if (!m_form)
        return;
    m_stack->setCurrentWidget(m_formPage);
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
    setFieldHint(m_name, groupsNameHintFor(stage));
    m_subjectField->setLabel(groupsSubjectLabelFor(stage));
}

void GroupEditScreen::updateCurriculum() {
    if (m_curriculum)
        m_curriculum->setChoice(shownStage(), m_subject, m_cycle);
}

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
        if (cycles.size() == 1)
            m_cycle = cycles.first();
        if (m_subjectField->text().trimmed().isEmpty())
            m_subjectField->setText(subject->name);
    }
    updateCurriculum();
}

void GroupEditScreen::updateSaving() {
    m_saveAction->setEnabled(!m_saving);
    if (m_saveButton)
        m_saveButton->setEnabled(!m_saving);
}

QCoro::Task<void> GroupEditScreen::pickImport() {
    QPointer<GroupEditScreen> self(this);
    const auto picked = co_await pickStudentsFromGroup(this, m_scope);
    if (!self || !picked)
        co_return;
    m_students = picked;
    if (m_importChoice)
        m_importChoice->setChoice(m_students);
}

QFuture<std::pair<qint64, int>> GroupEditScreen::startCreate() const {
    const QString name = m_name->text();
    const QString subjectText = m_subjectField->text();
    const qint64 color = m_color;
    const CurriculumStage stage = m_chosenStage.value_or(m_lastStage.valueOr(CurriculumStage::eso));
    const auto subject = m_subject;
    const auto cycle = m_cycle;
    const auto students = m_students;
    // One transaction: the group, the remembered stage, its competencies and the copied students
    // are stored together or not at all.
    return m_scope.database().transaction([=](Db& db) {
        const qint64 groupId = GroupsRepository::createGroup(db, name, subjectText, color, stage);
        rememberCurriculumStage(db, stage);
        if (subject && cycle)
            addFromCurriculum(db, *cycle, groupId, allNumbers(*subject), *subject);
        int copied = 0;
        if (students)
            copied = GroupsRepository::copyStudents(db, students->studentIds, groupId);
        return std::pair<qint64, int>(groupId, copied);
    });
}

QFuture<int> GroupEditScreen::startUpdate() const {
    const qint64 id = *m_groupId;
    GroupChanges changes;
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
    if (m_saving || !m_form)
        co_return;
    const std::optional<QString> nameError = validateGroupName(m_name->text());
    m_nameError->setText(nameError.value_or(QString()));
    m_nameError->setVisible(nameError.has_value());
    if (nameError)
        co_return;
    if (m_subject && !m_cycle) {
        showSnack(this, curriculumPickCycleFirstFor(m_subject->stage));
        co_return;
    }
    QPointer<GroupEditScreen> self(this);
    m_saving = true;
    updateSaving();
    std::exception_ptr failure;
    if (isNew()) {
        QFuture<std::pair<qint64, int>> created = startCreate();
        std::pair<qint64, int> result{0, 0};
        try {
            result = co_await created;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            if (Router* router = Router::of(this))
                router->replace(QStringLiteral("/groups/%1?tab=students").arg(result.first),
                                groupShellSnackExtra(groupCreatedMessage(result.second)));
        }
    } else {
        QFuture<int> updated = startUpdate();
        try {
            co_await updated;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            if (Router* router = Router::of(this)) {
                if (router->canPop())
                    router->pop(QVariant::fromValue(PopSnack{QStringLiteral("Desat"), std::nullopt, false}));
                else
                    router->go(QStringLiteral("/groups/%1").arg(*m_groupId),
                               groupShellSnackExtra(QStringLiteral("Desat")));
            }
        }
    }
    if (failure) {
        // The form shows the failure without recording it; what was typed stays.
        const AppLocalizations& l10n = AppLocalizations::of(this);
        showSnack(this, l10n.commonErrorDetail(friendlyError(FailureRef(failure), l10n)));
    }
    m_saving = false;
    updateSaving();
}

QCoro::Task<std::optional<ClassGroup>> GroupEditScreen::currentGroup() {
    QPointer<GroupEditScreen> self(this);
    QFuture<std::optional<ClassGroup>> read = readGroup();
    std::optional<ClassGroup> group;
    std::exception_ptr failure;
    try {
        group = co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        showErrorOn(SnackMessenger::of(this), AppLocalizations::of(this), failure);
    co_return group;
}

QCoro::Task<void> GroupEditScreen::toggleArchived(bool archived) {
    QPointer<GroupEditScreen> self(this);
    const auto group = co_await currentGroup();
    if (!group || !self)
        co_return;
    QCoro::Task<void> write = setGroupArchived(this, m_scope, *group, archived);
    co_await std::move(write);
}

QCoro::Task<void> GroupEditScreen::deleteGroup() {
    QPointer<GroupEditScreen> self(this);
    const auto group = co_await currentGroup();
    if (!group || !self)
        co_return;
    QCoro::Task<bool> asked = confirmDeleteGroup(this, m_scope, *group);
    const bool deleted = co_await std::move(asked);
    if (!deleted || !self)
        co_return;
    if (Router* router = Router::of(this))
        router->go(QStringLiteral("/"));
}


} // namespace brevalo
