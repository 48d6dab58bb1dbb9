/*
 * Shows the competencies that belong to one student as cards that can be added to, edited and
 * deleted, and offers a dialog to choose which of them an activity assesses. The section watches a
 * live value for the student; a change in it, or in the link counts, throws the cards away and
 * builds them anew. Dialogs run as detached coroutines that may outlive the widget that started
 * them, so code that resumes after a wait goes through a QPointer. The choice dialog stores
 * nothing itself: it hands the chosen ids back to its caller.
 */
#include "features/competencies/personal_competencies.h"

#include "base/text.h"
#include "features/activities/activity_values.h"
#include "features/competencies/competency_actions.h"
#include "features/competencies/competency_dialogs.h"
#include "features/competencies/competency_views.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/screen_parts.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

struct PersonalCompetenciesSection::Held {
    AppScope::Handle<StudentCompetenciesValue> competencies;
};

PersonalCompetenciesSection::PersonalCompetenciesSection(AppScope& scope, qint64 groupId, Student student,
                                                         QMap<qint64, int> linkCounts, QWidget* parent)
    : QWidget(parent), m_held(std::make_unique<Held>()), m_scope(scope), m_groupId(groupId),
      m_student(std::move(student)), m_counts(std::move(linkCounts)) {
    setObjectName(QStringLiteral("personal-%1").arg(m_student.id));
    // The id comes from m_student because the parameter has already been moved from. The handle
    // must be in place before the connection and the first rebuild below, as both dereference it.
    m_held->competencies = scope.watch<StudentCompetenciesValue>(m_student.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionHeading(AppLocalizations::of().competenciesPersonalTitle(fullName(m_student)),
                                     this, QStringLiteral("personal-title")));
    // The cards get a widget of their own, so clearing their layout leaves the heading and the add
    // button alone. Its layout's parentWidget() is also how rebuild and buildCards find the
    // holder.
    auto* cards = new QWidget(this);
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    column->addWidget(cards);
    QPushButton* add = pushButton(QStringLiteral("Afegeix una competència pròpia"),
                                  {.kind = ButtonKind::text, .symbol = QStringLiteral("add")}, this,
                                  QStringLiteral("personal-add"));
    column->addWidget(add, 0, Qt::AlignLeft);
    // The local button is also called add and hides the method, hence this->add().
    connect(add, &QPushButton::clicked, this, [this] { runDetached(this->add()); });
    connect(m_held->competencies.get(), &LiveBase::changed, this, &PersonalCompetenciesSection::rebuild);
    // The signal reports only later changes, so the first cards, or the empty line, have to be
    // built by hand.
    rebuild();
}

// Defaulted here and not in the class, because deleting the held struct through its unique_ptr
// needs the complete type.
PersonalCompetenciesSection::~PersonalCompetenciesSection() = default;

void PersonalCompetenciesSection::setLinkCounts(const QMap<qint64, int>& counts) {
    // Equal counts stop here, so a refresh that changes nothing does not destroy the cards and the
    // menus on them.
    if (counts == m_counts)
        return;
    m_counts = counts;
    rebuild();
}

void PersonalCompetenciesSection::rebuild() {
    // A card that goes takes its focused menu with it: the focus goes to the card in its place.
    QWidget* holder = m_cards->parentWidget();
    // Has to be taken before buildCards runs: once the old cards are cleared, the focused widget
    // to note is gone.
    const FocusPlace place(holder);
    buildCards();
    place.restoreIn(holder);
}

void PersonalCompetenciesSection::buildCards() {
    clearLayout(m_cards);
    QWidget* holder = m_cards->parentWidget();
    // With no value yet the list is empty as well, so the line for a student without competencies
    // also stands in while the data loads.
    const QList<Competency> competencies = m_held->competencies->valueOr({});
    if (competencies.isEmpty()) {
        m_cards->addWidget(
            textLabel(QStringLiteral("Encara no en té cap."),
                      {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, holder,
                      QStringLiteral("personal-empty")));
        return;
    }
    for (const Competency& c : competencies) {
        auto* card = new Card(holder);
        card->setObjectName(QStringLiteral("personal-competency-%1").arg(c.id));
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        QLabel* title = textLabel(codeTitleHtml(c.code, c.description), {}, card,
                                  QStringLiteral("personal-competency-title"));
        title->setTextFormat(Qt::RichText);
        texts->addWidget(title);
        // A competency missing from the map counts as 0, so the map need not list those without
        // links.
        texts->addWidget(textLabel(AppLocalizations::of().competenciesLinkedCount(m_counts.value(c.id)),
                                   {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                   card, QStringLiteral("personal-competency-count")));
        row->addLayout(texts, 1);
        // The menu actions run long after this loop, when c and the list it refers to are gone, so
        // they hold a copy. The section itself is held weakly, because an action may fire after it
        // was destroyed.
        const Competency competency = c;
        QPointer<PersonalCompetenciesSection> self(this);
        row->addWidget(
            menuButton(
                QStringLiteral("Edita"),
                {{QStringLiteral("Edita"), QStringLiteral("edit"), QStringLiteral("personal-edit"),
                  [self, competency] {
                      if (self)
                          runDetached(
                              [](QPointer<PersonalCompetenciesSection> s, Competency c) -> QCoro::Task<void> {
                                  // This lambda captures nothing and takes its data as parameters
                                  // on purpose. Parameters are copied into the coroutine's frame,
                                  // while captures would live in the temporary lambda object,
                                  // which is gone by the time the dialog closes. The members of s
                                  // are read before the wait, while the check above still holds.
                                  auto editing = showCompetencyDialog(
                                      s, s->m_scope, s->m_held->competencies->valueOr({}), s->m_groupId, c);
                                  co_await editing;
                              }(self, competency));
                  }},
                 {QStringLiteral("Esborra"), QStringLiteral("delete"), QStringLiteral("personal-delete"),
                  [self, competency] {
                      if (self)
                          runDetached(deletePersonalCompetencyWithConfirm(self, self->m_scope, competency));
                  },
                  true}},
                card, QStringLiteral("personal-competency-menu")),
            0, Qt::AlignTop);
        card->contentLayout()->addLayout(row);
        m_cards->addWidget(card);
    }
}

// Differs from the edit action in its last arguments: no competency to edit, but the student the
// new one is for.
QCoro::Task<void> PersonalCompetenciesSection::add() {
    QPointer<PersonalCompetenciesSection> self(this);
    auto adding = showCompetencyDialog(this, m_scope, m_held->competencies->valueOr({}), m_groupId,
                                       std::nullopt, m_student);
    const std::optional<bool> added = co_await adding;
    // The section may have been destroyed while the dialog was open, so self is tested first. The
    // snack needs a result that is both present and true; an empty or false one ends silently.
    if (self && added && *added)
        showSnack(self, QStringLiteral("Competència afegida"));
}

// With support-plan students the text says where their competencies are used; without any it
// explains how to mark a student as having a plan. The guide link follows in both cases.
QWidget* personalCompetenciesNote(bool hasSupportPlanStudents, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("personal-note"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(4);
    column->addWidget(new InlineNote(
        hasSupportPlanStudents
            ? QStringLiteral(
                  "Només són d'aquest alumne, que té pla de suport individualitzat (PI): les tries a la "
                  "casella del PI quan poses les notes d'una activitat, i només surten al seu informe.")
            : QStringLiteral(
                  "Per avaluar un alumne amb el seu pla de suport individualitzat (PI), marca-ho a la seva "
                  "fitxa (Alumnes, toca l'alumne i edita'l): aquí li podràs crear competències pròpies."),
        QStringLiteral("person"), nullptr, box, QStringLiteral("personal-note-text")));
    column->addWidget(new GuideLinkButton(WebGuide::pi, box), 0, Qt::AlignLeft);
    return box;
}

AdaptedCompetenciesDialog::AdaptedCompetenciesDialog(const QString& studentName,
                                                     const QList<Competency>& competencies,
                                                     const QSet<qint64>& ticked, QWidget* parent)
    : FormDialog(QStringLiteral("Amb què avalues ") + studentName + QLatin1Char('?'),
                 QStringLiteral("adapted-dialog"), parent, QStringLiteral("D'acord")),
      m_ticked(ticked) {
    QWidget* holder = body()->parentWidget();
    body()->setSpacing(8);
    body()->addWidget(
        textLabel(QStringLiteral("Tria quines de les seves competències pròpies avalua aquesta activitat. "
                                 "La nota és la mateixa: compta per a aquestes competències i no per a "
                                 "les del grup."),
                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, holder));
    for (const Competency& c : competencies) {
        auto* row = new QWidget(holder);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        auto* box = new QCheckBox(c.code, row);
        box->setObjectName(QStringLiteral("adapted-%1").arg(c.id));
        // Set before the toggled connection below, so the initial ticks do not run the handler;
        // that is why the constructor sets the save button's state itself at the end.
        box->setChecked(m_ticked.contains(c.id));
        box->setMinimumHeight(40);
        rowLayout->addWidget(box);
        const QString description = c.description.trimmed();
        if (!description.isEmpty()) {
            QLabel* sub = textLabel(
                description, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, row,
                QStringLiteral("adapted-subtitle"));
            sub->setContentsMargins(28, 0, 0, 0);
            rowLayout->addWidget(sub);
            // The description is a separate label, so it is also given to the box, where a screen
            // reader finds it together with the code.
            box->setAccessibleDescription(description);
        }
        const qint64 id = c.id;
        // Keeps the set in step with each press and blocks saving with an empty one. If 4 is the
        // only id in the set, clearing its box empties the set and disables the button; ticking
        // any box enables it again. The id is copied because c ends with the loop.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                m_ticked.insert(id);
            else
                m_ticked.remove(id);
            saveButton()->setEnabled(!m_ticked.isEmpty());
        });
        body()->addWidget(row);
    }
    body()->addStretch(1);
    saveButton()->setObjectName(QStringLiteral("adapted-ok"));
    cancelButton()->setObjectName(QStringLiteral("adapted-cancel"));
    saveButton()->setEnabled(!m_ticked.isEmpty());
    // There is nothing to store or validate on saving, so the request closes the dialog as
    // accepted and the caller reads ticked().
    connect(this, &FormDialog::saveRequested, this, &QDialog::accept);
}

// The list, set and name are taken by value because the coroutine's frame must own them across the
// wait; references could dangle once the caller has moved on. Nothing comes back when the dialog
// is cancelled, which differs from a returned set.
QCoro::Task<std::optional<QSet<qint64>>> showAdaptedCompetenciesDialog(QWidget* context,
                                                                       QList<Competency> competencies,
                                                                       QSet<qint64> ticked,
                                                                       QString studentName) {
    QPointer<AdaptedCompetenciesDialog> dialog = new AdaptedCompetenciesDialog(
        studentName, competencies, ticked, context ? context->window() : nullptr);
    const int result = co_await openDialog(dialog);
    // The dialog is a child of the context's window, if there is one, and goes when that window is
    // destroyed during the wait. That counts as a cancel.
    if (!dialog)
        co_return std::nullopt;
    // Copied out before the dialog is given up. deleteLater comes ahead of the result check so
    // that a cancelled dialog is disposed of too.
    const QSet<qint64> chosen = dialog->ticked();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace brevalo
