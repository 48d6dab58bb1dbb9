// The widgets of the student form: the photo block, the fields and the buttons.
#include "features/students/student_form/student_edit_screen.h"

#include "features/students/student_form/student_form_widgets.h"
#include "ui/error_reporting.h"
#include "ui/focus_keeper.h"
#include "ui/form_keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

using namespace student_form;

// Creates every field before connecting any signal, because the handlers read several widgets at
// once: updateDirty() needs both names, the notes and the switch, and updateAvatar() also needs
// the photo block. A new field that counts as a change needs its own connection to updateDirty()
// here.
QWidget* StudentEditScreen::buildForm() {
    const AppTheme& theme = currentTheme();
    const ScrollColumn page = scrollColumn({.maxWidth = 600, .spacing = 16, .minWidth = 280}, m_stack,
                                           QStringLiteral("student-form"));
    QWidget* column = page.column;
    QVBoxLayout* layout = page.layout;

    // The photo block sets m_avatar, m_clearPhoto and m_photoHint, which the constructor uses as
    // soon as the form is built.
    layout->addWidget(buildPhotoBlock(column));

    m_firstName = new TextField(QStringLiteral("Nom"), column);
    m_firstName->setObjectName(QStringLiteral("student-first-name"));
    // The form starts on the name, below the photo's buttons.
    markStart(m_firstName);
    limitStoredLength(m_firstName, kFirstNameLength);
    auto* firstBox = new QVBoxLayout();
    firstBox->setSpacing(4);
    firstBox->addWidget(m_firstName);
    m_firstNameError =
        textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error, .wrap = false}, column,
                  QStringLiteral("student-first-name-error"));
    m_firstNameError->setContentsMargins(14, 0, 0, 0);
    // Puts field and label in the no-error state; both must exist by now. validate() fills the
    // text in when a save finds no name.
    setFieldError(m_firstName, m_firstNameError, std::nullopt);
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
    m_notesHint = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                            column, QStringLiteral("student-notes-hint"));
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

    // Runs the same save as the check action in the app bar. setSaving() disables both together,
    // so neither can start a second write during the first.
    m_saveButton = pushButton(QStringLiteral("Desa"), {.symbol = QStringLiteral("check"), .minHeight = 52},
                              column, QStringLiteral("student-save"));
    layout->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { runDetached(save(false)); });
    setFormSave(this, m_saveButton);
    // The two modes differ only in this last button: a new student can be followed by another, and
    // an existing one can be deleted. The pointer of the button not built stays null.
    if (isNew()) {
        m_saveAnotherButton = pushButton(
            QStringLiteral("Desa i afegeix-ne un altre"),
            {.kind = ButtonKind::outlined, .symbol = QStringLiteral("person_add"), .minHeight = 52}, column,
            QStringLiteral("student-save-another"));
        layout->addWidget(m_saveAnotherButton);
        connect(m_saveAnotherButton, &QPushButton::clicked, this, [this] { runDetached(save(true)); });
    } else {
        layout->addSpacing(16);
        m_deleteButton = pushButton(
            QStringLiteral("Esborra l'alumne"),
            {.kind = ButtonKind::text, .symbol = QStringLiteral("delete"), .ink = &ColorScheme::error},
            column, QStringLiteral("student-delete"));
        layout->addWidget(m_deleteButton);
        connect(m_deleteButton, &QPushButton::clicked, this, [this] { runDetached(deleteStudent()); });
    }
    layout->addStretch(1);

    // Any edit removes the missing-name error at once, even if the text is still blank; the name
    // is checked again only at the next save. The signal also fires when setValues() fills the
    // field from code.
    connect(m_firstName, &QLineEdit::textChanged, this, [this] {
        setFieldError(m_firstName, m_firstNameError, std::nullopt);
        updateDirty();
        updateAvatar();
    });
    // Last names count towards the avatar's initials, so the avatar is refreshed as well as the
    // dirty flag. Notes and the switch below affect only the flag.
    connect(m_lastName, &QLineEdit::textChanged, this, [this] {
        updateDirty();
        updateAvatar();
    });
    connect(m_notes->editor(), &QPlainTextEdit::textChanged, this, [this] { updateDirty(); });
    // toggled also fires when setValues() changes the switch from code, unlike clicked, so the
    // flag follows loading and resetting too.
    connect(m_plan->toggle(), &QAbstractButton::toggled, this, [this] { updateDirty(); });
    connect(m_firstName, &QLineEdit::returnPressed, this, [this] { m_lastName->setFocus(); });
    // Lets a whole class be typed from the keyboard: name, Enter, last names, Enter stores a new
    // student, and resetForm() puts the focus back on the name. For an existing student Enter only
    // moves on to the notes, so nothing is saved by accident.
    connect(m_lastName, &QLineEdit::returnPressed, this, [this] {
        if (isNew())
            runDetached(save(true));
        else
            m_notes->editor()->setFocus();
    });
    // The scroll area goes back to the caller, not the column inside it: it is the page that
    // m_stack holds and showForm() selects.
    return page.scroll;
}

// Builds the avatar, its two buttons and the privacy hint, and stores the widgets that
// updateAvatar() and updateSyncTexts() change later.
QWidget* StudentEditScreen::buildPhotoBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("student-photo-block"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_avatar = new PhotoAvatar(64, block);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    // Together with the stretch after the buttons, this keeps them centred, also when the second
    // one is hidden.
    buttons->addStretch(1);
    m_pickPhoto = pushButton(QStringLiteral("Tria una imatge"),
                             {.kind = ButtonKind::tonal, .symbol = QStringLiteral("photo_library")}, block,
                             QStringLiteral("student-photo-pick"));
    buttons->addWidget(m_pickPhoto);
    // Visible only while there is a photo to remove; updateAvatar() decides that on each refresh.
    m_clearPhoto = pushButton(QStringLiteral("Treu la foto"),
                              {.kind = ButtonKind::text, .symbol = QStringLiteral("hide_image")}, block,
                              QStringLiteral("student-photo-clear"));
    buttons->addWidget(m_clearPhoto);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // A slot cannot await, so the coroutine is started detached. Nothing here sees its outcome,
    // which is why pickPhoto() reports its own failures.
    connect(m_pickPhoto, &QPushButton::clicked, this, [this] { runDetached(pickPhoto()); });
    connect(m_clearPhoto, &QPushButton::clicked, this, [this] { runDetached(clearPhoto()); });

    auto* hintRow = new QHBoxLayout();
    hintRow->setSpacing(6);
    hintRow->addStretch(1);
    auto* lock = new QLabel(block);
    lock->setFixedSize(14, 14);
    // The icon is drawn into a pixmap in one fixed colour, so it has to be drawn again when the
    // theme changes. The cast holds because the callback is registered for this QLabel.
    followTheme(lock, [](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(QStringLiteral("lock"), currentTheme().scheme.onSurfaceVariant, 14).pixmap(14, 14));
    });
    hintRow->addWidget(lock, 0, Qt::AlignVCenter);
    // Starts empty and unwrapped; updateSyncTexts() sets the text and turns wrapping on only for
    // the longer synced version.
    m_photoHint = textLabel(
        {}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false}, block,
        QStringLiteral("student-photo-hint"));
    hintRow->addWidget(m_photoHint, 0, Qt::AlignVCenter);
    hintRow->addStretch(1);
    layout->addLayout(hintRow);
    return block;
}

// Puts the cursor in the name field the first time a new student's form appears. An existing
// student's form is left alone, since it opens on the spinner.
void StudentEditScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    if (isNew() && !m_focusedOnce) {
        m_focusedOnce = true;
        QPointer<StudentEditScreen> self(this);
        // A zero timer waits until the event loop runs again, so the focus is set after the
        // current show event has been handled.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_firstName->setFocus();
        });
    }
}

// Called by the constructor for a new student and by load() for an existing one. The save action
// was hidden during loading, so it is shown again here.
void StudentEditScreen::showForm() {
    m_stack->setCurrentWidget(m_form);
    m_saveAction->show();
    appBar()->setTitle(isNew() ? QStringLiteral("Nou alumne") : QStringLiteral("Edita l'alumne"));
}

// Only load() calls this, once per page, so the empty state is never added to the stack twice. The
// form stays in the stack unseen, and m_notFound makes save() and deleteStudent() return at once.
void StudentEditScreen::showNotFound() {
    auto* empty = new EmptyState(QStringLiteral("person_off"), QStringLiteral("No s'ha trobat l'alumne"),
                                 std::nullopt, nullptr, m_stack);
    empty->setObjectName(QStringLiteral("student-not-found"));
    m_stack->addWidget(empty);
    m_stack->setCurrentWidget(empty);
    m_saveAction->hide();
}

} // namespace brevalo
