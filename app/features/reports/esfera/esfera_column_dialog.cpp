/*
 * Lets the user create or edit one column definition: a name, a kind and, for the competencies
 * kind, the competencies that go into it. The constructor builds the fixed part; the part below
 * the chips depends on the kind and is rebuilt whenever another chip is chosen. Ticks are kept in
 * a set of keys outside those widgets, so they survive a change of kind. Nothing is handed out
 * until finish accepts the name and stores the result, which the coroutine at the end reads once
 * the dialog has closed.
 */
#include "features/reports/esfera/esfera_column_dialog.h"

#include "features/points/points_text_field.h"
#include "features/reports/esfera/esfera_parts.h"
#include "ui/desktop_conventions.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/weight_choice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr int kNameMaxLength = 80;

// Built on first use and kept for the rest of the run, so returning a reference is valid.
const QString& emptyColumnText() {
    static const QString text = QStringLiteral("Buida: el marcador no toca aquesta columna d'esfer@");
    return text;
}

} // namespace

EsferaColumnDialog::EsferaColumnDialog(std::optional<EsferaColumnDef> def, QList<Competency> competencies,
                                       QString subjectLabel, QWidget* parent)
    : QDialog(parent), m_initial(std::move(def)), m_competencies(std::move(competencies)),
      m_subjectLabel(std::move(subjectLabel)),
      m_kind(m_initial ? m_initial->kind : EsferaColumnKind::competencies) {
    setObjectName(QStringLiteral("esfera-column-dialog"));
    const QString title = m_initial ? QStringLiteral("Columna") : QStringLiteral("Columna nova");
    setMinimumWidth(360);
    setMaximumWidth(720);
    resize(720, height());
    // The picks are stored as keys, the form the definition uses. A key that matches none of the
    // group's competencies has no row and is dropped in finish.
    if (m_initial)
        for (const QString& key : m_initial->competencies)
            m_picked.insert(key);

    EditDialogFrame frame =
        editDialogFrame(this, title, {.titleName = QStringLiteral("esfera-column-title")});
    QScrollArea* scroll = frame.scroll;
    QWidget* body = frame.body;
    QVBoxLayout* column = frame.column;
    m_name = new PointsTextField(QStringLiteral("Nom a esfer@"),
                                 QStringLiteral("El que diu esfer@ a dalt de la columna"), kNameMaxLength,
                                 true, QStringLiteral("esfera-column-name"), body);
    m_name->setText(m_initial ? m_initial->name : QString());
    column->addWidget(m_name);
    column->addWidget(textLabel(QStringLiteral("Què hi va"), {.style = &TextStyles::titleSmall}, body,
                                QStringLiteral("esfera-column-what")));

    auto* chips = new QWidget(body);
    choiceGroup(chips);
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The order must follow the enum's values: chooseKind turns a chip's index back into a kind,
    // so a swapped pair would mark the wrong chip.
    const std::pair<EsferaColumnKind, QString> kinds[] = {
        {EsferaColumnKind::competencies, QStringLiteral("Competències")},
        {EsferaColumnKind::subject, m_subjectLabel},
        {EsferaColumnKind::empty, QStringLiteral("Res")}};
    for (const auto& [kind, label] : kinds) {
        auto* chip = new MarkedChoiceChip(label, kind == m_kind, chips);
        chip->setObjectName(QStringLiteral("esfera-kind-") +
                            QString::fromLatin1(StoredEnum<EsferaColumnKind>::names[size_t(kind)]));
        flow->addWidget(chip);
        connect(chip, &MarkedChoiceChip::selectedPressed, this, [this, kind = kind] { chooseKind(kind); });
        m_chips << chip;
    }
    column->addWidget(chips);
    m_kindBody = new QVBoxLayout();
    m_kindBody->setSpacing(0);
    column->addLayout(m_kindBody);
    column->addStretch(1);
    QPushButton* fet =
        addCancelAndConfirm(frame.buttons, this, QStringLiteral("Fet"),
                            QStringLiteral("esfera-column-cancel"), QStringLiteral("esfera-column-done"));

    connect(fet, &QPushButton::clicked, this, &EsferaColumnDialog::finish);
    // Any edit clears the error that finish sets on an empty name.
    connect(m_name, &PointsTextField::textChanged, this, [this] { m_name->setError(std::nullopt); });
    connect(m_name, &PointsTextField::submitted, this, &EsferaColumnDialog::finish);
    // Has to come before the height below, which measures the body with the content of the kind
    // included. A body of 300 gives a minimum of 300, one of 900 stops at 460 and scrolls.
    buildKindBody();
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 460));
}

void EsferaColumnDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a new column starts with the focus in its name. The zero timer puts this off until the
    // show event has been handled, and the weak pointer covers a dialog closed before then.
    if (!m_initial) {
        QPointer<QWidget> field = m_name->edit();
        QTimer::singleShot(0, this, [field] {
            if (field)
                field->setFocus();
        });
    }
}

void EsferaColumnDialog::chooseKind(EsferaColumnKind kind) {
    m_kind = kind;
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(EsferaColumnKind(i) == kind);
    buildKindBody();
}

// The old content is hidden at once and destroyed later from the event loop. The new one is
// created without a parent and gets one when it is added to the layout. The subject kind matches
// neither branch and leaves the content empty.
void EsferaColumnDialog::buildKindBody() {
    if (m_kindContent) {
        m_kindContent->hide();
        m_kindContent->deleteLater();
        m_kindContent = nullptr;
    }
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    if (m_kind == EsferaColumnKind::competencies) {
        if (m_competencies.isEmpty()) {
            column->addWidget(textLabel(QStringLiteral("Aquest grup no té competències."), {}, content,
                                        QStringLiteral("esfera-no-competencies")));
        } else {
            column->addWidget(esferaMutedText(
                QStringLiteral("Quines competències hi van (la nota és la mitjana de les que en tenen):"),
                content));
            for (const Competency& c : m_competencies) {
                const QString key = esferaCompetencyKey(c);
                // The row's text is markup, so both parts are escaped before the tags are added:
                // code "C1" with description "a < b" becomes "C1<br><small>a &lt; b</small>".
                // Without a description only the code is shown.
                QString text = c.code.toHtmlEscaped();
                const QString description = c.description.trimmed();
                if (!description.isEmpty())
                    text += QStringLiteral("<br><small>") + description.toHtmlEscaped() +
                            QStringLiteral("</small>");
                auto* row = new TickRow(QStringLiteral("esfera-pick-%1").arg(c.id), text,
                                        m_picked.contains(key), content);
                // The key is copied into the handler because the loop variable is gone when the
                // row is toggled.
                connect(row, &TickRow::toggled, this, [this, key](bool on) {
                    if (on)
                        m_picked.insert(key);
                    else
                        m_picked.remove(key);
                });
                column->addWidget(row);
            }
        }
    } else if (m_kind == EsferaColumnKind::empty) {
        column->addWidget(esferaMutedText(emptyColumnText(), content, QStringLiteral("esfera-empty-note")));
    }
    m_kindContent = content;
    m_kindBody->addWidget(content);
}

// Reached from the button and from submitting the name field. A name of only spaces counts as
// empty: the dialog stays open with the error and the focus on the field.
void EsferaColumnDialog::finish() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_name->setError(QStringLiteral("Posa-hi un nom."));
        m_name->edit()->setFocus();
        return;
    }
    EsferaColumnDef def;
    def.name = name;
    def.kind = m_kind;
    // Walks the group's list and not the set, so the keys come out in the group's order: with A,
    // B, C and ticks on C and then A, the result is A, C. For the other kinds the list stays
    // empty, even if ticks remain from before.
    if (m_kind == EsferaColumnKind::competencies)
        for (const Competency& c : m_competencies)
            if (const QString key = esferaCompetencyKey(c); m_picked.contains(key))
                def.competencies << key;
    // Stored before accept, because the waiting caller reads it once the dialog has closed.
    m_result = def;
    accept();
}

QCoro::Task<std::optional<EsferaColumnDef>> showEsferaColumnDialog(QWidget* context,
                                                                   std::optional<EsferaColumnDef> def,
                                                                   QList<Competency> competencies,
                                                                   QString subjectLabel) {
    // Held weakly, since the parent window can destroy the dialog during the wait; that counts as
    // cancelled.
    QPointer<EsferaColumnDialog> dialog =
        new EsferaColumnDialog(std::move(def), std::move(competencies), std::move(subjectLabel),
                               context ? context->window() : nullptr);
    const int code = co_await openDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    // Copied out before the dialog is deleted, and only after an accept; closing it in another way
    // gives none.
    std::optional<EsferaColumnDef> result = code == QDialog::Accepted ? dialog->result() : std::nullopt;
    // Its name field goes with it.
    dialog->deleteLater();
    co_return result;
}

} // namespace brevalo
