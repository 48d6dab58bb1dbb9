/*
 * Builds two sections of the group form whose content changes with state: the offer to bring in
 * students, and the button that archives, unarchives or continues a group. Each section keeps one
 * body widget and swaps it whole when its content has to change, carrying the keyboard focus over
 * to the new body. Picking students and changing the archived flag are only signalled, and the
 * owner acts on them; a new choice of students comes back through the setter. Continuing a group
 * is started directly from here.
 */
#include "features/groups/edit/group_edit_parts.h"

#include "domain/school_year.h"
#include "features/groups/group_actions.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr TextLook kNote{.color = &ColorScheme::onSurfaceVariant};

} // namespace

// ---- students from another group ----------------------------------------------------------------

ImportStudentsChoice::ImportStudentsChoice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("import-students-choice"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // The heading stays in the layout for good; only the body below it is swapped.
    m_layout->addWidget(textLabel(QStringLiteral("Alumnes"),
                                  {.style = &TextStyles::titleMedium, .wrap = false}, this,
                                  QStringLiteral("import-students-heading")));
    // Builds the first body, so from here on m_body is set.
    setChoice(std::nullopt);
}

void ImportStudentsChoice::setChoice(const std::optional<StudentsFromGroup>& choice) {
    // The button pressed goes with the old body: the focus goes to the one in its place.
    const FocusPlace place(m_body);
    // The click that led here may come from a button inside the old body, so the body is hidden at
    // once but deleted only when control is back in the event loop.
    if (m_body != nullptr) {
        m_body->hide();
        m_body->deleteLater();
    }
    if (!choice) {
        m_body = new QWidget(this);
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* pick = pushButton(QStringLiteral("Importa els alumnes d'un grup de l'any passat"),
                                {.kind = ButtonKind::outlined, .symbol = QStringLiteral("group_add")}, m_body,
                                QStringLiteral("import-students-pick"));
        connect(pick, &QPushButton::clicked, this, &ImportStudentsChoice::pickRequested);
        column->addWidget(pick, 0, Qt::AlignLeft);
        column->addWidget(textLabel(QStringLiteral("També els pots afegir després, a mà o d'un Excel."),
                                    kNote, m_body, QStringLiteral("import-students-note")));
    } else {
        auto* card = new Card(this);
        card->setObjectName(QStringLiteral("import-students-card"));
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        row->addWidget(symbolLabel(QStringLiteral("groups"), &ColorScheme::primary, 24, card), 0,
                       Qt::AlignTop);
        row->addWidget(
            textLabel(
                AppLocalizations::of(this).groupsImportSummary(int(choice->studentIds.size()), choice->label),
                {.style = &TextStyles::bodyLarge}, card, QStringLiteral("import-students-summary")),
            1);
        card->contentLayout()->addLayout(row);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        auto* clear = pushButton(QStringLiteral("No els importis"), {.kind = ButtonKind::text}, card,
                                 QStringLiteral("import-students-clear"));
        auto* change = pushButton(QStringLiteral("Canvia"), {.kind = ButtonKind::text}, card,
                                  QStringLiteral("import-students-change"));
        actions->addWidget(clear);
        actions->addWidget(change);
        connect(clear, &QPushButton::clicked, this, &ImportStudentsChoice::clearRequested);
        // Changing uses the same signal as the first pick. The card stays as it is until the owner
        // calls setChoice() again, so a pick that is given up loses nothing.
        connect(change, &QPushButton::clicked, this, &ImportStudentsChoice::pickRequested);
        card->contentLayout()->addLayout(actions);
        m_body = card;
    }
    m_layout->addWidget(m_body);
    place.restoreIn(m_body);
}

// ---- archive, unarchive or continue --------------------------------------------------------------

GroupArchiveButton::GroupArchiveButton(AppScope& scope, qint64 groupId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId), m_group(scope.watch<GroupValue>(groupId)) {
    setObjectName(QStringLiteral("archive-area"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Three sources decide which button is shown: the group with its archived flag, its school
    // year and today's date. They load and change independently, so each of them triggers the same
    // full evaluation.
    connect(m_group.get(), &LiveBase::changed, this, &GroupArchiveButton::rebuild);
    connect(&scope.groupCourses(), &LiveBase::changed, this, &GroupArchiveButton::rebuild);
    connect(&scope.today(), &TodayNotifier::changed, this, &GroupArchiveButton::rebuild);
    // The signals cover later changes only, so the first body is built from whatever has loaded by
    // now.
    rebuild();
}

void GroupArchiveButton::rebuild() {
    // A value that has not loaded and a loaded value without a group both end as nullopt, and the
    // archive button is then shown.
    const std::optional<ClassGroup> group = m_group->hasValue() ? *m_group->value() : std::nullopt;
    // Stays empty while the courses are loading or when the group has no entry, and the group then
    // does not count as past.
    std::optional<int> course;
    if (const auto& courses = m_scope.groupCourses(); courses.hasValue())
        if (auto it = courses.value()->constFind(m_groupId); it != courses.value()->constEnd())
            course = it->course;
    const int thisYear = schoolYearOf(m_scope.today().value());
    // A group of course 2023 is past once today's school year is 2024; a group of the current or a
    // later course is not.
    const bool past = group && course && *course < thisYear;
    const bool archived = group && group->archived;
    // Past wins over archived: an archived group of an earlier year gets the continue button, not
    // the unarchive one.
    const QString shown = past ? QStringLiteral("continue")
                               : (archived ? QStringLiteral("unarchive") : QStringLiteral("archive"));
    // A change that leads to the same button, such as a new group name, keeps the body and with it
    // the focus. This is possible because the click handlers hold no copy of the group that could
    // grow old.
    if (m_body != nullptr && shown == m_shown)
        return;
    m_shown = shown;
    // Taken before the old body is hidden, since hiding a widget moves the focus away from it.
    const FocusPlace place(m_body);
    if (m_body != nullptr) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (past) {
        auto* button = pushButton(QStringLiteral("Continua amb aquest grup aquest curs"),
                                  {.kind = ButtonKind::outlined, .symbol = QStringLiteral("redo")}, m_body,
                                  QStringLiteral("continue-group"));
        // The group is read at the click, not when the button is built, so its latest state is
        // continued. If it has gone by then, the click does nothing.
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_group->hasValue() && *m_group->value())
                runDetached(continueGroupThisCourse(this, m_scope, **m_group->value()));
        });
        column->addWidget(button, 0, Qt::AlignLeft);
    } else if (archived) {
        auto* button = pushButton(QStringLiteral("Desarxiva el grup"),
                                  {.kind = ButtonKind::outlined, .symbol = QStringLiteral("unarchive")},
                                  m_body, QStringLiteral("unarchive-group"));
        connect(button, &QPushButton::clicked, this, [this] { Q_EMIT toggleRequested(false); });
        column->addWidget(button, 0, Qt::AlignLeft);
    } else {
        auto* button = pushButton(QStringLiteral("Arxiva el grup"),
                                  {.kind = ButtonKind::outlined, .symbol = QStringLiteral("archive")}, m_body,
                                  QStringLiteral("archive-group"));
        connect(button, &QPushButton::clicked, this, [this] { Q_EMIT toggleRequested(true); });
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addWidget(
            textLabel(QStringLiteral("Un grup arxivat passa a la secció «Grups arxivats» de l'inici i se'n "
                                     "conserven totes les dades."),
                      kNote, m_body, QStringLiteral("archive-note")));
    }
    m_layout->addWidget(m_body);
    place.restoreIn(m_body);
}

} // namespace brevalo
