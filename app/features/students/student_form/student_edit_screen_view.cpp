// The widgets of the student form: the photo block, the fields and the buttons.
#include "features/students/student_form/student_edit_screen.h"

#include "ui/error_reporting.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"
#include "features/students/student_form/student_form_widgets.h"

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

} // namespace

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
    connect(m_saveButton, &QPushButton::clicked, this, [this] { runDetached(save(false)); });
    if (isNew()) {
        m_saveAnotherButton =
            formButton(QStringLiteral("Desa i afegeix-ne un altre"), QStringLiteral("person_add"),
                       ButtonKind::outlined, 52, QStringLiteral("student-save-another"), column);
        layout->addWidget(m_saveAnotherButton);
        connect(m_saveAnotherButton, &QPushButton::clicked, this, [this] { runDetached(save(true)); });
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
        connect(m_deleteButton, &QPushButton::clicked, this, [this] { runDetached(deleteStudent()); });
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
    connect(m_pickPhoto, &QPushButton::clicked, this, [this] { runDetached(pickPhoto()); });
    connect(m_clearPhoto, &QPushButton::clicked, this, [this] { runDetached(clearPhoto()); });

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
    auto* empty = new EmptyState(QStringLiteral("person_off"), QStringLiteral("No s'ha trobat l'alumne"), std::nullopt,
                                 nullptr, m_stack);
    empty->setObjectName(QStringLiteral("student-not-found"));
    m_stack->addWidget(empty);
    m_stack->setCurrentWidget(empty);
    m_saveAction->hide();
}

} // namespace brevalo
