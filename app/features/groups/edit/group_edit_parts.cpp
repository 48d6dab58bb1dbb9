#include "features/groups/edit/group_edit_parts.h"

#include "ui/error_reporting.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/symbols.h"
#include "domain/school_year.h"
#include "features/groups/group_actions.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

QPushButton* outlinedButton(const QString& symbol, const QString& text, const QString& name,
                            QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    setButtonKind(button, ButtonKind::outlined);
    button->setIcon(symbolIcon(symbol, currentTheme().scheme.primary, 20));
    button->setMinimumHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* note(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(currentTheme().text.bodyMedium);
    setThemeTextColor(label, &ColorScheme::onSurfaceVariant);
    return label;
}

} // namespace

// ---- students from another group ----------------------------------------------------------------

ImportStudentsChoice::ImportStudentsChoice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("import-students-choice"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Alumnes"), this);
    heading->setObjectName(QStringLiteral("import-students-heading"));
    heading->setFont(currentTheme().text.titleMedium);
    m_layout->addWidget(heading);
    setChoice(std::nullopt);
}

void ImportStudentsChoice::setChoice(const std::optional<StudentsFromGroup>& choice) {
    if (m_body != nullptr) {
        m_body->hide();
        m_body->deleteLater();
    }
    const AppTheme& theme = currentTheme();
    if (!choice) {
        m_body = new QWidget(this);
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* pick = outlinedButton(QStringLiteral("group_add"),
                                    QStringLiteral("Importa els alumnes d'un grup de l'any passat"),
                                    QStringLiteral("import-students-pick"), m_body);
        connect(pick, &QPushButton::clicked, this, &ImportStudentsChoice::pickRequested);
        column->addWidget(pick, 0, Qt::AlignLeft);
        column->addWidget(note(QStringLiteral("També els pots afegir després, a mà o d'un Excel."),
                               QStringLiteral("import-students-note"), m_body));
    } else {
        auto* card = new Card(this);
        card->setObjectName(QStringLiteral("import-students-card"));
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        auto* icon = new QLabel(card);
        icon->setPixmap(symbolIcon(QStringLiteral("groups"), theme.scheme.primary, 24).pixmap(24, 24));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* summary = new QLabel(
            AppLocalizations::of(this).groupsImportSummary(int(choice->studentIds.size()), choice->label),
            card);
        summary->setObjectName(QStringLiteral("import-students-summary"));
        summary->setWordWrap(true);
        summary->setFont(theme.text.bodyLarge);
        row->addWidget(summary, 1);
        card->contentLayout()->addLayout(row);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        auto* clear = new QPushButton(QStringLiteral("No els importis"), card);
        clear->setObjectName(QStringLiteral("import-students-clear"));
        auto* change = new QPushButton(QStringLiteral("Canvia"), card);
        change->setObjectName(QStringLiteral("import-students-change"));
        for (QPushButton* b : {clear, change}) {
            setButtonKind(b, ButtonKind::text);
            actions->addWidget(b);
        }
        connect(clear, &QPushButton::clicked, this, &ImportStudentsChoice::clearRequested);
        connect(change, &QPushButton::clicked, this, &ImportStudentsChoice::pickRequested);
        card->contentLayout()->addLayout(actions);
        m_body = card;
    }
    m_layout->addWidget(m_body);
}

// ---- archive, unarchive or continue --------------------------------------------------------------

GroupArchiveButton::GroupArchiveButton(AppScope& scope, qint64 groupId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId), m_group(scope.watch<GroupValue>(groupId)) {
    setObjectName(QStringLiteral("archive-area"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_group.get(), &LiveBase::changed, this, &GroupArchiveButton::rebuild);
    connect(&scope.groupCourses(), &LiveBase::changed, this, &GroupArchiveButton::rebuild);
    connect(&scope.today(), &TodayNotifier::changed, this, &GroupArchiveButton::rebuild);
    rebuild();
}

void GroupArchiveButton::rebuild() {
    const std::optional<ClassGroup> group = m_group->hasValue() ? *m_group->value() : std::nullopt;
    std::optional<int> course;
    if (const auto& courses = m_scope.groupCourses(); courses.hasValue())
        if (auto it = courses.value()->constFind(m_groupId); it != courses.value()->constEnd())
            course = it->course;
    const int thisYear = schoolYearOf(m_scope.today().value());
    const bool past = group && course && *course < thisYear;
    const bool archived = group && group->archived;
    const QString shown = past ? QStringLiteral("continue")
                               : (archived ? QStringLiteral("unarchive") : QStringLiteral("archive"));
    if (m_body != nullptr && shown == m_shown)
        return;
    m_shown = shown;
    if (m_body != nullptr) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (past) {
        auto* button =
            outlinedButton(QStringLiteral("redo"), QStringLiteral("Continua amb aquest grup aquest curs"),
                           QStringLiteral("continue-group"), m_body);
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_group->hasValue() && *m_group->value())
                runDetached(continueGroupThisCourse(this, m_scope, **m_group->value()));
        });
        column->addWidget(button, 0, Qt::AlignLeft);
    } else if (archived) {
        auto* button = outlinedButton(QStringLiteral("unarchive"), QStringLiteral("Desarxiva el grup"),
                                      QStringLiteral("unarchive-group"), m_body);
        connect(button, &QPushButton::clicked, this, [this] { Q_EMIT toggleRequested(false); });
        column->addWidget(button, 0, Qt::AlignLeft);
    } else {
        auto* button = outlinedButton(QStringLiteral("archive"), QStringLiteral("Arxiva el grup"),
                                      QStringLiteral("archive-group"), m_body);
        connect(button, &QPushButton::clicked, this, [this] { Q_EMIT toggleRequested(true); });
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addWidget(
            note(QStringLiteral("Un grup arxivat passa a la secció «Grups arxivats» de l'inici i se'n "
                                "conserven totes les dades."),
                 QStringLiteral("archive-note"), m_body));
    }
    m_layout->addWidget(m_body);
}

} // namespace brevalo
