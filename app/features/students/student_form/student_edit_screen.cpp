#include "features/students/student_form/student_edit_screen.h"

#include "core/error_hooks.h"
#include "core/errors.h"
#include "core/feedback.h"
#include "core/router.h"
#include "core/routes.h"
#include "core/style.h"
#include "core/text.h"
#include "core/theme.h"
#include "core/widgets/card.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/guide_link.h"
#include "core/widgets/symbols.h"
#include "core/widgets/text_field.h"
#include "data/app_database.h"
#include "features/students/student_form/photo_picker.h"
#include "features/students/student_form/student_form_widgets.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

using namespace student_form;

namespace {

const QString kPhotoFailed = QStringLiteral(
    "No s'ha pogut obtenir la foto. Comprova que el dispositiu tingui càmera i que l'app hi tingui permís.");

QPushButton* formButton(const QString& text, const QString& symbol, ButtonKind kind, int height,
                        const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(height);
    button->setIconSize(QSize(20, 20));
    setButtonKind(button, kind);
    followTheme(button, [symbol, kind](QWidget* w) {
        const ColorScheme& s = currentTheme().scheme;
        QColor ink = s.primary;
        if (kind == ButtonKind::filled)
            ink = s.onPrimary;
        else if (kind == ButtonKind::tonal)
            ink = s.onSecondaryContainer;
        if (w->property("brevaloTextColor").isValid())
            ink = s.error;
        static_cast<QPushButton*>(w)->setIcon(symbolIcon(symbol, ink, 20));
    });
    return button;
}

QLabel* mutedLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    setThemeTextColor(label, &ColorScheme::onSurfaceVariant);
    return label;
}

// Stores the photo, or removes it for none.
std::function<void(Db&)> photoWrite(qint64 studentId, std::optional<QByteArray> bytes) {
    return [studentId, bytes = std::move(bytes)](Db& db) {
        if (bytes)
            GroupsRepository::setPhoto(db, studentId, *bytes);
        else
            GroupsRepository::removePhoto(db, studentId);
    };
}

// Runs a page's coroutine from a click; what it does not catch goes to the uncaught hook.
template <class F> auto launch(F&& start) {
    return [start = std::forward<F>(start)] { runDetached(start()); };
}

} // namespace

StudentEditScreen::StudentEditScreen(AppScope& scope, qint64 groupId, std::optional<qint64> studentId,
                                     QWidget* parent)
    : PageScaffold(studentId ? QStringLiteral("Edita l'alumne") : QStringLiteral("Nou alumne"), true, parent),
      m_scope(scope), m_groupId(groupId), m_studentId(studentId) {
    setObjectName(QStringLiteral("student-edit-screen"));
    m_saveAction = appBarAction(QStringLiteral("check"), QStringLiteral("Desa"),
                                QStringLiteral("student-save-action"), appBar());
    appBar()->addAction(m_saveAction);
    connect(m_saveAction, &QToolButton::clicked, this, launch([this] { return save(false); }));

    m_stack = new QStackedWidget(this);
    setBody(m_stack);
    m_form = buildForm();
    m_stack->addWidget(m_form);

    connect(&m_scope.settings(), &LiveBase::changed, this, [this] { updateSyncTexts(); });
    updateSyncTexts();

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
        m_loading = true;
        m_saveAction->hide();
        auto* loading = new QWidget(m_stack);
        loading->setObjectName(QStringLiteral("student-form-loading"));
        auto* center = new QVBoxLayout(loading);
        center->addWidget(new Spinner(loading), 0, Qt::AlignCenter);
        m_stack->addWidget(loading);
        m_stack->setCurrentWidget(loading);
        m_photo = m_scope.studentPhoto(*m_studentId);
        connect(m_photo.get(), &LiveBase::changed, this, [this] { updateAvatar(); });
        runDetached(load());
    }
    updateAvatar();
}

StudentEditScreen::~StudentEditScreen() = default;

QWidget* StudentEditScreen::buildForm() {
    const AppTheme& theme = currentTheme();
    auto* scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("student-form"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget();
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    auto* column = new QWidget(page);
    column->setMaximumWidth(600);
    column->setMinimumWidth(280);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    layout->addWidget(buildPhotoBlock(column));

    m_firstName = new TextField(QStringLiteral("Nom"), column);
    m_firstName->setObjectName(QStringLiteral("student-first-name"));
    limitStoredLength(m_firstName, kFirstNameLength);
    auto* firstBox = new QVBoxLayout();
    firstBox->setSpacing(4);
    firstBox->addWidget(m_firstName);
    m_firstNameError = new QLabel(column);
    m_firstNameError->setObjectName(QStringLiteral("student-first-name-error"));
    m_firstNameError->setFont(theme.text.bodySmall);
    m_firstNameError->setContentsMargins(14, 0, 0, 0);
    setThemeTextColor(m_firstNameError, &ColorScheme::error);
    m_firstNameError->hide();
    firstBox->addWidget(m_firstNameError);
    layout->addLayout(firstBox);

    m_lastName = new TextField(QStringLiteral("Cognoms"), column);
    m_lastName->setObjectName(QStringLiteral("student-last-name"));
    limitStoredLength(m_lastName, kLastNameLength);
    layout->addWidget(m_lastName);

    auto* notesBox = new QVBoxLayout();
    notesBox->setSpacing(6);
    m_notes = new NotesField(QStringLiteral("Observacions privades"), 3, 6, column);
    m_notes->setObjectName(QStringLiteral("student-notes"));
    m_notes->editor()->setObjectName(QStringLiteral("student-notes-editor"));
    notesBox->addWidget(m_notes);
    m_notesHint = mutedLabel(QString(), theme.text.bodySmall, column);
    m_notesHint->setObjectName(QStringLiteral("student-notes-hint"));
    m_notesHint->setContentsMargins(14, 0, 14, 0);
    // Up to three lines.
    m_notesHint->setMaximumHeight(QFontMetrics(theme.text.bodySmall).lineSpacing() * 3 + 2);
    notesBox->addWidget(m_notesHint);
    layout->addLayout(notesBox);

    m_plan = new SwitchTile(
        QStringLiteral("Té pla de suport individualitzat (PI)"),
        QStringLiteral(
            "Fa sortir una casella al costat del seu nom quan poses les notes, per avaluar-lo amb les "
            "seves competències pròpies. Només es desa que té pla: no hi escriguis el diagnòstic ni el "
            "motiu."),
        column);
    m_plan->setObjectName(QStringLiteral("student-support-plan"));
    m_plan->toggle()->setObjectName(QStringLiteral("student-support-plan-switch"));
    layout->addWidget(m_plan);

    auto* guide = new GuideLinkButton(WebGuide::pi, column);
    layout->addWidget(guide, 0, Qt::AlignLeft);

    m_saveButton = formButton(QStringLiteral("Desa"), QStringLiteral("check"), ButtonKind::filled, 52,
                              QStringLiteral("student-save"), column);
    layout->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, launch([this] { return save(false); }));
    if (isNew()) {
        m_saveAnotherButton =
            formButton(QStringLiteral("Desa i afegeix-ne un altre"), QStringLiteral("person_add"),
                       ButtonKind::outlined, 52, QStringLiteral("student-save-another"), column);
        layout->addWidget(m_saveAnotherButton);
        connect(m_saveAnotherButton, &QPushButton::clicked, this, launch([this] { return save(true); }));
    } else {
        layout->addSpacing(16);
        m_deleteButton = new QPushButton(QStringLiteral("Esborra l'alumne"), column);
        m_deleteButton->setObjectName(QStringLiteral("student-delete"));
        m_deleteButton->setCursor(Qt::PointingHandCursor);
        m_deleteButton->setMinimumHeight(48);
        m_deleteButton->setIconSize(QSize(20, 20));
        setButtonKind(m_deleteButton, ButtonKind::text);
        followTheme(m_deleteButton, [](QWidget* w) {
            const QColor error = currentTheme().scheme.error;
            w->setProperty("brevaloTextColor", error);
            static_cast<QPushButton*>(w)->setIcon(symbolIcon(QStringLiteral("delete"), error, 20));
            w->update();
        });
        layout->addWidget(m_deleteButton);
        connect(m_deleteButton, &QPushButton::clicked, this, launch([this] { return deleteStudent(); }));
    }
    layout->addStretch(1);
    scroll->setWidget(page);

    connect(m_firstName, &QLineEdit::textChanged, this, [this] {
        m_firstNameError->hide();
        updateDirty();
        updateAvatar();
    });
    connect(m_lastName, &QLineEdit::textChanged, this, [this] {
        updateDirty();
        updateAvatar();
    });
    connect(m_notes->editor(), &QPlainTextEdit::textChanged, this, [this] { updateDirty(); });
    connect(m_plan->toggle(), &QAbstractButton::toggled, this, [this] { updateDirty(); });
    connect(m_firstName, &QLineEdit::returnPressed, this, [this] { m_lastName->setFocus(); });
    connect(m_lastName, &QLineEdit::returnPressed, this, [this] {
        if (isNew())
            runDetached(save(true));
        else
            m_notes->editor()->setFocus();
    });
    return scroll;
}

QWidget* StudentEditScreen::buildPhotoBlock(QWidget* parent) {
    const AppTheme& theme = currentTheme();
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("student-photo-block"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_avatar = new PhotoAvatar(64, block);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_pickPhoto = formButton(QStringLiteral("Tria una imatge"), QStringLiteral("photo_library"),
                             ButtonKind::tonal, 48, QStringLiteral("student-photo-pick"), block);
    buttons->addWidget(m_pickPhoto);
    m_clearPhoto = formButton(QStringLiteral("Treu la foto"), QStringLiteral("hide_image"), ButtonKind::text,
                              48, QStringLiteral("student-photo-clear"), block);
    buttons->addWidget(m_clearPhoto);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_pickPhoto, &QPushButton::clicked, this, launch([this] { return pickPhoto(); }));
    connect(m_clearPhoto, &QPushButton::clicked, this, launch([this] { return clearPhoto(); }));

    auto* hintRow = new QHBoxLayout();
    hintRow->setSpacing(6);
    hintRow->addStretch(1);
    auto* lock = new QLabel(block);
    lock->setFixedSize(14, 14);
    followTheme(lock, [](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(QStringLiteral("lock"), currentTheme().scheme.onSurfaceVariant, 14).pixmap(14, 14));
    });
    hintRow->addWidget(lock, 0, Qt::AlignVCenter);
    m_photoHint = mutedLabel(QString(), theme.text.bodySmall, block);
    m_photoHint->setObjectName(QStringLiteral("student-photo-hint"));
    m_photoHint->setWordWrap(false);
    hintRow->addWidget(m_photoHint, 0, Qt::AlignVCenter);
    hintRow->addStretch(1);
    layout->addLayout(hintRow);
    return block;
}

void StudentEditScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    if (isNew() && !m_focusedOnce) {
        m_focusedOnce = true;
        QPointer<StudentEditScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_firstName->setFocus();
        });
    }
}

void StudentEditScreen::showForm() {
    m_stack->setCurrentWidget(m_form);
    m_saveAction->show();
    appBar()->setTitle(isNew() ? QStringLiteral("Nou alumne") : QStringLiteral("Edita l'alumne"));
}

void StudentEditScreen::showNotFound() {
    auto* empty = new EmptyState(AppIcon::error, QStringLiteral("No s'ha trobat l'alumne"), std::nullopt,
                                 nullptr, m_stack);
    empty->setObjectName(QStringLiteral("student-not-found"));
    m_stack->addWidget(empty);
    m_stack->setCurrentWidget(empty);
    m_saveAction->hide();
}

// ---- values ---------------------------------------------------------------------------------

StudentFormValues StudentEditScreen::currentValues() const {
    return {m_firstName->text(), m_lastName->text(), m_notes->text(), m_plan->isChecked()};
}

void StudentEditScreen::setValues(const StudentFormValues& values) {
    m_firstName->setText(values.firstName);
    m_lastName->setText(values.lastName);
    m_notes->setText(values.notes);
    m_plan->setChecked(values.supportPlan);
}

void StudentEditScreen::markSaved() {
    m_saved = currentValues();
    m_dirty = false;
}

void StudentEditScreen::updateDirty() {
    const bool changed = studentFormHasChanges(currentValues(), m_saved, m_pendingPhoto.has_value());
    if (changed != m_dirty)
        m_dirty = changed;
}

QString StudentEditScreen::savedName() const {
    return studentFormName(m_saved);
}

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
    m_avatar->setInitials(first.isEmpty() ? QString() : initials(first, m_lastName->text()));
    m_clearPhoto->setVisible(photo.has_value());
}

void StudentEditScreen::updateSyncTexts() {
    const std::optional<AppSettings>& settings = m_scope.settings().value();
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

bool StudentEditScreen::validate() {
    if (!m_firstName->text().trimmed().isEmpty()) {
        m_firstNameError->hide();
        return true;
    }
    m_firstNameError->setText(QStringLiteral("Escriu el nom de l'alumne"));
    m_firstNameError->show();
    m_firstName->setFocus();
    return false;
}

void StudentEditScreen::resetForm() {
    m_pendingPhoto.reset();
    setValues({});
    markSaved();
    m_firstNameError->hide();
    updateAvatar();
    m_firstName->setFocus();
}

void StudentEditScreen::showFailure(std::exception_ptr failure) {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    showSnackOn(messenger(), l10n.commonErrorDetail(friendlyError(failure, l10n)));
}

void StudentEditScreen::leave(std::optional<PopSnack> snack) {
    Router* router = Router::of(this);
    if (router && router->canPop() && router->topPage() == this) {
        router->pop(snack ? QVariant::fromValue(*snack) : QVariant());
        return;
    }
    if (snack)
        showSnackOn(appMessenger(), snack->message, snack->action);
    if (router)
        router->go(QStringLiteral("/groups/%1?tab=students").arg(m_groupId));
}

// ---- loading --------------------------------------------------------------------------------

QCoro::Task<void> StudentEditScreen::load() {
    QPointer<StudentEditScreen> self(this);
    const qint64 id = *m_studentId;
    std::optional<Student> student;
    try {
        auto read = [id](Db& db) { return GroupsRepository::getStudent(db, id); };
        QFuture<std::optional<Student>> reading = m_scope.database().run(std::move(read));
        student = co_await reading;
    } catch (...) {
        // A student that cannot be read is shown as not found.
        student.reset();
    }
    if (!self)
        co_return;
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
    QPointer<StudentEditScreen> self(this);
    const std::optional<QByteArray> pending = m_pendingPhoto;
    const QString typedName = studentFormName(currentValues());
    const QPointer<SnackMessenger> pageMessenger = messenger();
    const AppLocalizations& l10n = AppLocalizations::of(this);

    const bool goOn = co_await confirmSupportPlanOff();
    if (!goOn || !self)
        co_return;
    setSaving(true);
    const StudentFormValues values = currentValues();
    std::exception_ptr failure;
    // Every operand of co_await is a named local: temporaries there are not safe with this compiler.
    try {
        if (isNew()) {
            auto insert = [values, groupId = m_groupId, pending](Db& db) {
                const qint64 id = GroupsRepository::addStudent(db, values.firstName, groupId, values.lastName,
                                                               values.notes, values.supportPlan);
                if (pending)
                    GroupsRepository::setPhoto(db, id, *pending);
                return id;
            };
            QFuture<qint64> inserting = m_scope.database().transaction(std::move(insert));
            co_await inserting;
        } else {
            auto update = [id = *m_studentId, changes = studentFormChanges(values, m_saved)](Db& db) {
                GroupsRepository::updateStudent(db, id, changes);
            };
            QFuture<void> updating = m_scope.database().transaction(std::move(update));
            co_await updating;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showSnackOn(pageMessenger, l10n.commonErrorDetail(friendlyError(failure, l10n)));
        setSaving(false);
        co_return;
    }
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

QCoro::Task<bool> StudentEditScreen::confirmSupportPlanOff() {
    if (isNew() || !m_saved.supportPlan || m_plan->isChecked())
        co_return true;
    QPointer<StudentEditScreen> self(this);
    const qint64 id = *m_studentId;
    const QString name = savedName();
    const AppLocalizations& l10n = AppLocalizations::of(this);
    int count = 0;
    std::exception_ptr failure;
    try {
        auto countRows = [id](Db& db) { return GradebookRepository::countAdaptedActivities(db, id); };
        QFuture<int> counting = m_scope.database().run(std::move(countRows));
        count = co_await counting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showFailure(failure);
        co_return false;
    }
    if (count == 0)
        co_return true;
    QCoro::Task<bool> asking =
        confirmDialog(this, QStringLiteral("Treu el PI"), l10n.studentsSupportPlanOffTitle(name), false,
                      l10n.studentsSupportPlanOffBody(count));
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

QCoro::Task<bool> StudentEditScreen::confirmDiscard() {
    QPointer<StudentEditScreen> self(this);
    QCoro::Task<bool> asking =
        confirmDialog(this, QStringLiteral("Descarta"), QStringLiteral("Vols descartar els canvis?"), true,
                      QStringLiteral("Si surts ara, es perdran els canvis que encara no has desat."));
    const bool discard = co_await std::move(asking);
    if (!discard || !self)
        co_return false;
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
    QCoro::Task<bool> asking = confirmDialog(
        this, QStringLiteral("Esborra l'alumne"), l10n.studentsDeleteTitle(name), true,
        QStringLiteral(
            "També se n'esborraran les notes, l'assistència, els punts, els comentaris dels informes i "
            "la foto. Aquesta acció no es pot desfer."));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    std::exception_ptr failure;
    try {
        auto remove = [id](Db& db) { GroupsRepository::deleteStudent(db, id); };
        QFuture<void> removing = m_scope.database().transaction(std::move(remove));
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showFailure(failure);
        co_return;
    }
    leave(PopSnack{l10n.studentsDeletedSnack(name), std::nullopt, true});
}

// ---- photo ----------------------------------------------------------------------------------

QCoro::Task<void> StudentEditScreen::pickPhoto() {
    QPointer<StudentEditScreen> self(this);
    const QPointer<SnackMessenger> pageMessenger = messenger();
    std::optional<QByteArray> bytes;
    bool failed = false;
    try {
        const PhotoPicker picker = photoPicker();
        QCoro::Task<std::optional<QByteArray>> picking = picker(this, ImageSource::gallery);
        bytes = co_await std::move(picking);
    } catch (...) {
        // The shrinking's own message is not for the teacher: one fixed text covers every cause.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        showSnackOn(pageMessenger, kPhotoFailed);
        co_return;
    }
    if (!bytes)
        co_return;
    if (isNew()) {
        m_pendingPhoto = std::move(bytes);
        updateAvatar();
        updateDirty();
        co_return;
    }
    QCoro::Task<void> storing = changePhoto(std::move(bytes), QStringLiteral("S'ha desat la foto"));
    co_await std::move(storing);
}

QCoro::Task<void> StudentEditScreen::clearPhoto() {
    if (isNew()) {
        m_pendingPhoto.reset();
        updateAvatar();
        updateDirty();
        co_return;
    }
    QCoro::Task<void> removing = changePhoto(std::nullopt, QStringLiteral("S'ha tret la foto"));
    co_await std::move(removing);
}

QCoro::Task<void> StudentEditScreen::changePhoto(std::optional<QByteArray> bytes, QString message) {
    if (isNew() || m_notFound)
        co_return;
    QPointer<StudentEditScreen> self(this);
    const QPointer<SnackMessenger> pageMessenger = messenger();
    const qint64 id = *m_studentId;
    // The scope outlives the page; its database may be replaced between the two statements.
    const QPointer<AppScope> scope(&m_scope);
    std::optional<QByteArray> previous;
    std::exception_ptr failure;
    try {
        auto read = [id](Db& db) { return GroupsRepository::getPhoto(db, id); };
        QFuture<std::optional<QByteArray>> reading = scope->database().run(std::move(read));
        previous = co_await reading;
        if (scope) {
            QFuture<void> writing = scope->database().run(photoWrite(id, bytes));
            co_await writing;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showFailure(failure);
        co_return;
    }
    showSnackOn(pageMessenger, message, SnackAction{QStringLiteral("Desfés"), [self, previous] {
                                                        if (self)
                                                            runDetached(self->restorePhoto(previous));
                                                    }});
}

QCoro::Task<void> StudentEditScreen::restorePhoto(std::optional<QByteArray> previous) {
    QPointer<StudentEditScreen> self(this);
    const qint64 id = *m_studentId;
    std::exception_ptr failure;
    try {
        QFuture<void> writing = m_scope.database().run(photoWrite(id, previous));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        showFailure(failure);
}

// ---- routes ---------------------------------------------------------------------------------

static ScreenRegistrar
registerNew(route::studentNew, [](AppScope& scope, const RouteState& state) -> QWidget* {
    return new StudentEditScreen(scope, routeId(state, QStringLiteral("groupId")));
});

static ScreenRegistrar
registerEdit(route::studentEdit, [](AppScope& scope, const RouteState& state) -> QWidget* {
    return new StudentEditScreen(scope, routeId(state, QStringLiteral("groupId")),
                                 routeId(state, QStringLiteral("studentId")));
});

} // namespace brevalo
