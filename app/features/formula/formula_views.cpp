/*
 * Builds the two app bar pieces of a group's formula pages: a two-line title and a term selector.
 * Each watches shared live values, redraws whenever one of them changes, and draws once on
 * creation with whatever is loaded by then. The selector also works the other way, as a chosen
 * term is written to the scope's selected terms and not to the button.
 */
#include "features/formula/formula_views.h"

#include "data/repositories/group_courses.h"
#include "state/shared_values.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/term_selector.h"

#include <QVBoxLayout>

namespace brevalo {

// Without a group the name and the subject are both left out, so the result may be just the extra
// text or an empty string. A group "3r A" with subject " Mates " and extra "Notes" gives "3r A ·
// Mates · Notes".
QString formulaSubtitle(const std::optional<ClassGroup>& group, const std::optional<QString>& extra) {
    QStringList parts;
    if (group) {
        parts << group->name;
        if (!group->subject.trimmed().isEmpty())
            parts << group->subject.trimmed();
    }
    if (extra)
        parts << *extra;
    return parts.join(QStringLiteral(" · "));
}

FormulaAppBarTitle::FormulaAppBarTitle(AppScope& scope, const QString& title, qint64 groupId,
                                       std::optional<QString> extra, QWidget* parent)
    : QWidget(parent), m_group(scope.watch<GroupValue>(groupId)), m_extra(std::move(extra)) {
    setObjectName(QStringLiteral("formula-title"));
    const AppTheme& theme = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new ElidedLabel(title, this);
    m_title->setObjectName(QStringLiteral("formula-title-text"));
    m_title->setFont(theme.text.appBarTitle);
    layout->addWidget(m_title);
    m_subtitle = new ElidedLabel(QString(), this);
    m_subtitle->setObjectName(QStringLiteral("formula-title-subtitle"));
    m_subtitle->setFont(theme.text.bodySmall);
    setThemeTextColor(m_subtitle, &ColorScheme::onSurfaceVariant);
    layout->addWidget(m_subtitle);
    connect(m_group.get(), &LiveBase::changed, this, &FormulaAppBarTitle::follow);
    // Draws the subtitle at once, because the signal tells only of later changes.
    follow();
}

QString FormulaAppBarTitle::titleText() const {
    return m_title->fullText();
}

QString FormulaAppBarTitle::subtitleText() const {
    return m_subtitle->fullText();
}

void FormulaAppBarTitle::follow() {
    const std::optional<ClassGroup> group = m_group->valueOr(std::nullopt);
    const QString subtitle = formulaSubtitle(group, m_extra);
    m_subtitle->setFullText(subtitle);
    // An empty label would still take up a line of the layout, so it is hidden until there is
    // text.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

namespace {

// Keeps what the selector follows for as long as it lives.
class SelectorLink : public QObject {
public:
    // The button is the parent, so this link and the live values it holds go when the button goes.
    // The scope is kept by reference and has to outlive both.
    SelectorLink(AppScope& scope, qint64 groupId, TermSelectorButton* button)
        : QObject(button), m_scope(scope), m_groupId(groupId), m_button(button),
          m_term(scope.watch<GroupTermValue>(groupId)), m_course(scope.watch<GroupTermCourseValue>(groupId)) {
        connect(m_term.get(), &LiveBase::changed, this, &SelectorLink::refresh);
        connect(m_course.get(), &LiveBase::changed, this, &SelectorLink::refresh);
        connect(&scope.terms(), &LiveBase::changed, this, &SelectorLink::refresh);
        connect(button, &TermSelectorButton::termChosen, this, &SelectorLink::choose);
        refresh();
    }

private:
    void refresh() {
        QList<TermChoice> choices;
        for (const Term& t : m_scope.terms().valueOr({}))
            choices.append({t.id, t.name, courseOfTerm(t)});
        // Stays empty while the group's term is not loaded or there is none; the button then gets
        // its choices with nothing selected.
        std::optional<qint64> selected;
        if (const std::optional<Term> term = m_term->valueOr(std::nullopt))
            selected = term->id;
        m_button->setTerms(choices, selected, m_scope.currentSchoolYear());
    }
    // The choice has only an id, name and course, while the selection takes a whole Term, so the
    // term is looked up again by id. An id that has left the list meanwhile changes nothing.
    void choose(const TermChoice& choice) {
        for (const Term& t : m_scope.terms().valueOr({}))
            if (t.id == choice.id) {
                // Until the group's course is loaded, the current school year stands in for it.
                m_scope.selectedTerms().selectInGroup(m_groupId,
                                                      m_course->valueOr(m_scope.currentSchoolYear()), t);
                return;
            }
    }

    AppScope& m_scope;
    qint64 m_groupId;
    TermSelectorButton* m_button;
    std::shared_ptr<Live<std::optional<Term>>> m_term;
    std::shared_ptr<Live<int>> m_course;
};

} // namespace

TermSelectorButton* groupTermSelector(AppScope& scope, qint64 groupId, QWidget* parent) {
    auto* button = new TermSelectorButton(groupId, parent);
    // Not a leak: the link makes itself a child of the button.
    new SelectorLink(scope, groupId, button);
    return button;
}

} // namespace brevalo
