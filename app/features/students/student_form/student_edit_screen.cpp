/*
 * Drives the student form from opening to closing. A new student's form is usable at once, while
 * an existing one shows a spinner until load() has filled the fields. m_saved holds the last
 * stored values: m_dirty comes from comparing the fields with it, and the back guard asks before
 * leaving only when m_dirty is set. Saving runs validation, then the support-plan question, then
 * one transaction, and ends in leave() or in an emptied form for the next student. Coroutines may
 * outlive the page, so they check a QPointer or an empty await result before touching members
 * again.
 */
#include "features/students/student_form/student_edit_screen.h"
#include "data/repositories/gradebook_repository.h"

#include "base/text.h"
#include "base/while_alive.h"
#include "data/app_database.h"
#include "features/students/student_form/student_form_widgets.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/text_field.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

using namespace student_form;
StudentEditScreen::StudentEditScreen(AppScope& scope, qint64 groupId, std::optional<qint64> studentId,
                                     QWidget* parent)
    : PageScaffold(studentId ? QStringLiteral("Edita l'alumne") : QStringLiteral("Nou alumne"), true, parent),
      m_scope(scope), m_groupId(groupId), m_studentId(studentId) {
    setObjectName(QStringLiteral("student-edit-screen"));
    m_saveAction = appBarAction(QStringLiteral("check"), QStringLiteral("Desa"),
                                QStringLiteral("student-save-action"), appBar());
    appBar()->addAction(m_saveAction);
    connect(m_saveAction, &QToolButton::clicked, this, [this] { runDetached(save(false)); });

    m_stack = new QStackedWidget(this);
    setBody(m_stack);
    // The form must exist before updateSyncTexts() and updateAvatar() run below, since both write
    // to labels and buttons that buildForm() creates.
    m_form = buildForm();
    m_stack->addWidget(m_form);

    connect(&m_scope.settings(), &LiveBase::changed, this, [this] { updateSyncTexts(); });
    updateSyncTexts();

    // Only m_dirty decides whether the user is asked, so any path that stores or drops changes has
    // to reset it through markSaved().
    QPointer<StudentEditScreen> self(this);
    Router::setBackGuard(this, [self]() -> QCoro::Task<bool> {
        // A plain lambda: the coroutine below holds its own copy of the pointer.
        return [](QPointer<StudentEditScreen> page) -> QCoro::Task<bool> {
            if (!page || !page->m_dirty)
                co_return true;
            co_return co_await page->confirmDiscard();
        }(self);
    });

    if (isNew()) {
        showForm();
    } else {
        // While this is set, save() and deleteStudent() return at once; otherwise the still empty
        // fields could be written over the stored student.
        m_loading = true;
        m_saveAction->hide();
        auto* loading = new QWidget(m_stack);
        loading->setObjectName(QStringLiteral("student-form-loading"));
        auto* center = new QVBoxLayout(loading);
        center->addWidget(new Spinner(loading), 0, Qt::AlignCenter);
        m_stack->addWidget(loading);
        m_stack->setCurrentWidget(loading);
        // changePhoto() and restorePhoto() do not refresh the avatar themselves: the stored photo
        // reaches it through this watched value.
        m_photo = m_scope.watch<StudentPhotoValue>(*m_studentId);
        connect(m_photo.get(), &LiveBase::changed, this, [this] { updateAvatar(); });
        runDetached(load());
    }
    updateAvatar();
}

StudentEditScreen::~StudentEditScreen() = default;

// ---- values ---------------------------------------------------------------------------------

StudentFormValues StudentEditScreen::currentValues() const {
    return {m_firstName->text(), m_lastName->text(), m_notes->text(), m_plan->isChecked()};
}

// Each setter can fire the change signals connected in buildForm(), so m_dirty may flip halfway
// through. Callers follow with markSaved() to settle it.
void StudentEditScreen::setValues(const StudentFormValues& values) {
    m_firstName->setText(values.firstName);
    m_lastName->setText(values.lastName);
    m_notes->setText(values.notes);
    m_plan->setChecked(values.supportPlan);
}

// Makes whatever the fields hold now the new baseline. It does not touch m_pendingPhoto, so
// callers that store or drop a photo reset that separately.
void StudentEditScreen::markSaved() {
    m_saved = currentValues();
    m_dirty = false;
}

// A pending photo counts as a change even when every field matches m_saved.
void StudentEditScreen::updateDirty() {
    const bool changed = studentFormHasChanges(currentValues(), m_saved, m_pendingPhoto.has_value());
    if (changed != m_dirty)
        m_dirty = changed;
}

QString StudentEditScreen::savedName() const {
    return studentFormName(m_saved);
}

// A new student has no stored row, so the avatar shows the pending photo. For an existing one the
// watched value is used, and nullopt covers both "not loaded yet" and "no photo".
std::optional<QByteArray> StudentEditScreen::shownPhoto() const {
    if (isNew())
        return m_pendingPhoto;
    if (m_photo && m_photo->hasValue())
        return *m_photo->value();
    return std::nullopt;
}

void StudentEditScreen::updateAvatar() {
    if (!m_avatar)
        return;
    const std::optional<QByteArray> photo = shownPhoto();
    m_avatar->setPhoto(photo);
    const QString first = m_firstName->text().trimmed();
    // Initials depend on the first name: with only last names typed, or only spaces in the first
    // name, the avatar gets an empty string.
    m_avatar->setInitials(first.isEmpty() ? QString() : initials(first, m_lastName->text()));
    m_clearPhoto->setVisible(photo.has_value());
}

void StudentEditScreen::updateSyncTexts() {
    const std::optional<AppSettings>& settings = m_scope.settings().value();
    // Settings that have not arrived yet count as not synced; the changed signal corrects the
    // texts later.
    const bool synced = settings && settings->syncConfigured;
    m_notesHint->setText(synced
                             ? QStringLiteral("Només les veus tu. Es desen als teus aparells i a la carpeta "
                                              "privada de l'app dins el teu Google Drive.")
                             : QStringLiteral("Només les veus tu, en aquest dispositiu."));
    m_photoHint->setText(
        synced ? QStringLiteral("La foto es desa als teus aparells i a la carpeta privada de l'app "
                                "dins el teu Google Drive.")
               : QStringLiteral("La foto només es desa en aquest dispositiu."));
    m_photoHint->setWordWrap(synced);
}

void StudentEditScreen::setSaving(bool saving) {
    m_saving = saving;
    m_saveAction->setEnabled(!saving);
    m_saveButton->setEnabled(!saving);
    if (m_saveAnotherButton)
        m_saveAnotherButton->setEnabled(!saving);
}

// Only the first name is required, and spaces alone do not count: "  " trims to empty, shows the
// error and moves the focus there.
bool StudentEditScreen::validate() {
    if (!m_firstName->text().trimmed().isEmpty()) {
        setFieldError(m_firstName, m_firstNameError, std::nullopt);
        return true;
    }
    setFieldError(m_firstName, m_firstNameError, QStringLiteral("Escriu el nom de l'alumne"));
    m_firstName->setFocus();
    return false;
}

// The order matters: the photo and fields are cleared first, then markSaved() takes the empty form
// as baseline. The other way round, the form would stay dirty with nothing typed.
void StudentEditScreen::resetForm() {
    m_pendingPhoto.reset();
    setValues({});
    markSaved();
    setFieldError(m_firstName, m_firstNameError, std::nullopt);
    updateAvatar();
    m_firstName->setFocus();
}

void StudentEditScreen::showFailure(std::exception_ptr failure) {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    showSnackOn(messenger(), l10n.commonErrorDetail(friendlyError(failure, l10n)));
}

// When this page is on top and can be popped, the snack travels as the pop result. Otherwise, for
// example with nothing beneath it, the snack goes to the app-wide messenger and the router opens
// the group's students tab.
void StudentEditScreen::leave(std::optional<PopSnack> snack) {
    Router* router = Router::of(this);
    if (router && router->canPop() && router->topPage() == this) {
        router->pop(snack ? QVariant::fromValue(*snack) : QVariant());
        return;
    }
    if (snack)
        showSnackOn(appMessenger(), snack->message, snack->action);
    if (router)
        router->go(location::group(m_groupId, GroupTab::students));
}

// ---- loading --------------------------------------------------------------------------------

QCoro::Task<void> StudentEditScreen::load() {
    const qint64 id = *m_studentId;
    std::optional<Student> student;
    try {
        auto reading = whileAlive(
            this, m_scope.database().run([id](Db& db) { return GroupsRepository::getStudent(db, id); }));
        // Two levels of optional: an empty outer one means the wait gave no result, so the page is
        // left alone; an empty inner one means there is no such student and leads to
        // showNotFound().
        const std::optional<std::optional<Student>> read = co_await reading;
        if (!read)
            co_return;
        student = *read;
    } catch (...) {
        // A student that cannot be read is shown as not found.
        student.reset();
    }
    m_loading = false;
    if (!student) {
        m_notFound = true;
        showNotFound();
        co_return;
    }
    setValues({student->firstName, student->lastName, student->notes, student->supportPlan});
    markSaved();
    updateAvatar();
    showForm();
}

// ---- saving ---------------------------------------------------------------------------------

QCoro::Task<void> StudentEditScreen::save(bool addAnother) {
    if (m_saving || m_loading || m_notFound)
        co_return;
    if (!validate())
        co_return;
    // The support-plan question can stay open longer than the page lives, so self is checked
    // before any member is used again.
    QPointer<StudentEditScreen> self(this);
    const std::optional<QByteArray> pending = m_pendingPhoto;
    const QString typedName = studentFormName(currentValues());
    const QPointer<SnackMessenger> pageMessenger = messenger();
    const AppLocalizations& l10n = AppLocalizations::of(this);

    const bool goOn = co_await confirmSupportPlanOff();
    if (!goOn || !self)
        co_return;
    setSaving(true);
    // The values are copied into the lambdas below, so the database work needs neither the page
    // nor its widgets.
    const StudentFormValues values = currentValues();
    bool saved = false;
    std::exception_ptr failure;
    try {
        if (isNew()) {
            // Student and photo share one transaction: if storing the photo fails, the new row is
            // rolled back too, and trying again does not add the student twice.
            auto insert = [values, groupId = m_groupId, pending](Db& db) {
                const qint64 id = GroupsRepository::addStudent(db, values.firstName, groupId, values.lastName,
                                                               values.notes, values.supportPlan);
                if (pending)
                    GroupsRepository::setPhoto(db, id, *pending);
                return id;
            };
            auto inserting = whileAlive(this, m_scope.database().transaction(std::move(insert)));
            saved = (co_await inserting).has_value();
        } else {
            // The changes are worked out against m_saved, which must therefore keep the stored
            // values until markSaved() runs after the write.
            auto update = [id = *m_studentId, changes = studentFormChanges(values, m_saved)](Db& db) {
                GroupsRepository::updateStudent(db, id, changes);
            };
            auto updating = whileAlive(this, m_scope.database().transaction(std::move(update)));
            saved = co_await updating;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The fields stay as typed and the buttons come back, so the user can try again.
    if (failure) {
        showSnackOn(pageMessenger, l10n.commonErrorDetail(friendlyError(failure, l10n)));
        setSaving(false);
        co_return;
    }
    if (!saved)
        co_return;
    // m_studentId stays empty after an insert, so the page still counts as new. Emptying the form
    // keeps a second save from adding the same student again.
    if (isNew() && addAnother) {
        showSnackOn(pageMessenger, l10n.studentsAddedOneSnack(typedName));
        resetForm();
        setSaving(false);
        co_return;
    }
    markSaved();
    m_pendingPhoto.reset();
    setSaving(false);
    leave(PopSnack{isNew() ? l10n.studentsAddedOneSnack(typedName) : QStringLiteral("Desat"), std::nullopt,
                   false});
}

// Asks only when the stored student has a plan and the switch is now off. With 3 adapted
// activities the dialog states the count; with 0 the save goes ahead unasked. A failed or empty
// count returns false, which stops the save.
QCoro::Task<bool> StudentEditScreen::confirmSupportPlanOff() {
    if (isNew() || !m_saved.supportPlan || m_plan->isChecked())
        co_return true;
    const qint64 id = *m_studentId;
    const QString name = savedName();
    const AppLocalizations& l10n = AppLocalizations::of(this);
    std::optional<int> count;
    try {
        auto counting = whileAlive(this, m_scope.database().run([id](Db& db) {
            return GradebookRepository::countAdaptedActivities(db, id);
        }));
        count = co_await counting;
    } catch (...) {
        showFailure(std::current_exception());
        co_return false;
    }
    if (!count)
        co_return false;
    if (*count == 0)
        co_return true;
    co_return co_await confirmDialog(this, QStringLiteral("Treu el PI"),
                                     l10n.studentsSupportPlanOffTitle(name), false,
                                     l10n.studentsSupportPlanOffBody(*count));
}

QCoro::Task<bool> StudentEditScreen::confirmDiscard() {
    QPointer<StudentEditScreen> self(this);
    const bool discard = co_await confirmDialog(
        this, QStringLiteral("Descarta"), QStringLiteral("Vols descartar els canvis?"), true,
        QStringLiteral("Si surts ara, es perdran els canvis que encara no has desat."));
    if (!discard || !self)
        co_return false;
    // The typed text stays in the fields but becomes the baseline, so a second attempt to leave is
    // not questioned.
    m_pendingPhoto.reset();
    markSaved();
    co_return true;
}

// ---- deleting -------------------------------------------------------------------------------

QCoro::Task<void> StudentEditScreen::deleteStudent() {
    if (isNew() || m_loading || m_notFound)
        co_return;
    QPointer<StudentEditScreen> self(this);
    const QString name = savedName();
    const qint64 id = *m_studentId;
    const AppLocalizations& l10n = AppLocalizations::of(this);
    const bool confirmed = co_await confirmDialog(
        this, QStringLiteral("Esborra l'alumne"), l10n.studentsDeleteTitle(name), true,
        QStringLiteral(
            "També se n'esborraran les notes, l'assistència, els punts, els comentaris dels informes i "
            "la foto. Aquesta acció no es pot desfer."));
    if (!confirmed || !self)
        co_return;
    try {
        auto removing = whileAlive(
            this, m_scope.database().transaction([id](Db& db) { GroupsRepository::deleteStudent(db, id); }));
        // An empty result means the wait ended without an outcome, so neither the snack nor the
        // navigation runs.
        if (!co_await removing)
            co_return;
    } catch (...) {
        showFailure(std::current_exception());
        co_return;
    }
    leave(PopSnack{l10n.studentsDeletedSnack(name), std::nullopt, true});
}

// ---- routes ---------------------------------------------------------------------------------

} // namespace brevalo
