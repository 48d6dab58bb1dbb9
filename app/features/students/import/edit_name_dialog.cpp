/*
 * Lets the user correct one first name and its last names, starting from the values passed in. The
 * save button, the form's save shortcut and Enter in the second field all lead to the same
 * acceptance step, which stores the pair before closing. Cancelling leaves the stored pair empty,
 * so the caller can tell the two outcomes apart through names().
 */
#include "features/students/import/edit_name_dialog.h"

#include "formats/class_list/student_names.h"
#include "ui/form_keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

EditNameDialog::EditNameDialog(const QString& firstName, const QString& lastName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("edit-name-dialog"));
    setWindowTitle(QStringLiteral("Corregeix el nom"));
    setModal(true);
    setThemeBackground(this, &ColorScheme::surfaceContainerLow);
    setAutoFillBackground(true);
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(textLabel(QStringLiteral("Corregeix el nom"),
                                {.style = &TextStyles::headlineSmall, .wrap = false}, this));
    m_first = new TextField(QStringLiteral("Nom"), this);
    m_first->setObjectName(QStringLiteral("edit-first"));
    // Set before the text, and QLineEdit cuts what exceeds the limit, so an overlong name already
    // opens shortened.
    m_first->setMaxLength(kParsedFirstNameLength);
    m_first->setText(firstName);
    layout->addWidget(m_first);
    m_last = new TextField(QStringLiteral("Cognoms"), this);
    m_last->setObjectName(QStringLiteral("edit-last"));
    m_last->setMaxLength(kParsedLastNameLength);
    m_last->setText(lastName);
    layout->addWidget(m_last);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, this,
                              QStringLiteral("edit-cancel"));
    // Enter belongs to the two fields. With an auto-default button, Enter in the first field could
    // also press that button instead of just moving on.
    cancel->setAutoDefault(false);
    auto* save = pushButton(QStringLiteral("Desa"), {}, this, QStringLiteral("edit-save"));
    save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &EditNameDialog::save);
    setFormSave(this, save);
    connect(m_first, &QLineEdit::returnPressed, m_last, [this] { m_last->setFocus(); });
    connect(m_last, &QLineEdit::returnPressed, this, &EditNameDialog::save);
    m_first->setFocus();
}

// A blank first name keeps the dialog open and stores nothing. The last names may be left empty.
void EditNameDialog::save() {
    if (m_first->text().trimmed().isEmpty())
        return;
    // Trimming served only for the check above: " Anna " is stored with its spaces, and tidying is
    // left to the caller.
    m_names = std::pair(m_first->text(), m_last->text());
    accept();
}

} // namespace brevalo
