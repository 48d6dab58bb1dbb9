/*
 * Decides what the assessment page shows for one student and one activity. Changes of the watched
 * values lead to refresh(), which checks them from the activity down to the student and stops at
 * the first thing that is missing, failed or still loading, showing a matching body. Once
 * everything needed is there, showAssess() packs the values into one snapshot and gives it to the
 * view, made on first use and updated in place afterwards. Values are watched in stages, because
 * the rubric to watch is known only from the activity. showState() is the place where bodies are
 * swapped, and it also resets the title extras and the view pointer.
 */
#include "features/rubrics/rubric_assess_screen.h"

#include "features/rubrics/rubric_assess_view.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

const QString kAssessTitle = QStringLiteral("Avalua amb rúbrica");

// The first of the inputs that failed before it had a value, if any.
template <class... H> std::exception_ptr firstFailure(const H&... handles) {
    // The fold runs from left to right and keeps the first failure it meets, so the order of the
    // arguments decides which error is told. A handle that failed but still holds a value does not
    // count: the page goes on with that value.
    std::exception_ptr failure;
    ((failure =
          failure ? failure : (handles->hasError() && !handles->hasValue() ? handles->error() : nullptr)),
     ...);
    return failure;
}

template <class... H> bool allHaveValues(const H&... handles) {
    return (handles->hasValue() && ...);
}

} // namespace

RubricAssessScreen::RubricAssessScreen(AppScope& scope, qint64 groupId, qint64 activityId, qint64 studentId,
                                       QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_groupId(groupId), m_activityId(activityId),
      m_studentId(studentId) {
    setObjectName(QStringLiteral("rubric-assess-screen"));
    auto* titles = new QWidget(this);
    auto* column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(textLabel(kAssessTitle, {.style = &TextStyles::appBarTitle, .wrap = false}, titles,
                                QStringLiteral("assess-title")));
    // Starts empty and hidden; showAssess() fills in the rubric's name and shows it, and
    // showState() hides it again.
    m_subtitle = textLabel(
        {}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false}, titles,
        QStringLiteral("assess-subtitle"));
    m_subtitle->hide();
    column->addWidget(m_subtitle);
    appBar()->setTitleWidget(titles);
    m_editRubric = appBarAction(QStringLiteral("edit_note"), QStringLiteral("Edita la rúbrica"),
                                QStringLiteral("assess-edit-rubric"), this);
    m_editRubric->hide();
    appBar()->addAction(m_editRubric);
    // The rubric is read at the moment of the press, so the button follows the activity when it
    // changes to another rubric.
    connect(m_editRubric, &QToolButton::clicked, this, [this] {
        if (m_rubricId)
            editRubric(*m_rubricId);
    });

    m_activity = scope.watch<ActivityWithCategoryValue>(activityId);
    connect(m_activity.get(), &LiveBase::changed, this, &RubricAssessScreen::refresh);
    // The settings only supply a fallback grade scale to the view, so their changes matter only
    // while the view exists.
    connect(&scope.settings(), &LiveBase::changed, this, [this] {
        if (m_view)
            refresh();
    });
    // Puts a body in place at once, without waiting for the first change; if the activity already
    // has a value, this goes straight on to the next stage.
    refresh();
}

RubricAssessView* RubricAssessScreen::view() const {
    return m_view.data();
}

// The full name is read from the tooltip, since the label's own text may be cut short with an
// ellipsis.
QString RubricAssessScreen::subtitle() const {
    return m_subtitle->isHidden() ? QString() : m_subtitle->toolTip();
}

// Swaps the body and forgets the view, so a caller that shows the view must set m_view, the
// subtitle and the edit button after this call. The old body is hidden now but deleted later,
// which lets any of its code still on the call stack finish first.
void RubricAssessScreen::showState(const QString& state, QWidget* body) {
    m_subtitle->hide();
    m_editRubric->hide();
    m_view = nullptr;
    m_state = state;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    setBody(body);
}

QWidget* RubricAssessScreen::editActivityButton() {
    QPushButton* button = pushButton(QStringLiteral("Edita l'activitat"), {.symbol = QStringLiteral("edit")},
                                     nullptr, QStringLiteral("assess-edit-activity"));
    connect(button, &QPushButton::clicked, this, [this] {
        // The page may be gone by the time the editor closes, so the callback holds a guarded
        // pointer instead of relying on this.
        QPointer<RubricAssessScreen> self(this);
        // When the activity is deleted there, this page closes too and the page below tells it.
        runDetached(pushShowingSnack(this, location::activityEdit(m_groupId, m_activityId),
                                     [self](const PopSnack& snack) {
                                         Router* router = self ? Router::of(self) : nullptr;
                                         // Pops only while this page is on top and has another one
                                         // below; otherwise the pop would close a different page.
                                         // The snack travels as the result.
                                         if (router && router->topPage() == self && router->canPop())
                                             router->pop(QVariant::fromValue(snack));
                                     }));
    });
    return button;
}

void RubricAssessScreen::editRubric(qint64 rubricId) {
    runDetached(pushShowingSnack(this, location::rubric(rubricId)));
}

// Can run any number of times. Most states are rebuilt only when the state's name changes, so
// repeated signals leave the same body standing. The error state is rebuilt each time, because its
// message may differ.
void RubricAssessScreen::refresh() {
    const auto& activity = *m_activity;
    if (!activity.hasValue()) {
        if (activity.hasError())
            showState(
                QStringLiteral("error"),
                new EmptyState(QStringLiteral("error"), QStringLiteral("Alguna cosa no ha anat bé"),
                               catalan().commonErrorDetail(friendlyError(activity.error(), catalan()))));
        else if (m_state != u"loading")
            showState(QStringLiteral("loading"), new AsyncValueView());
        return;
    }
    // The handle has loaded, but the optional inside it is empty: there is no such activity, which
    // is different from still waiting for one.
    if (!activity.value()->has_value()) {
        if (m_state != u"noActivity")
            showState(
                QStringLiteral("noActivity"),
                new EmptyState(QStringLiteral("search_off"), QStringLiteral("No s'ha trobat l'activitat")));
        return;
    }
    const Activity& a = (*activity.value())->activity;
    if (a.type != ActivityType::rubric) {
        if (m_state != u"notRubric")
            showState(QStringLiteral("notRubric"),
                      new EmptyState(QStringLiteral("rule"),
                                     QStringLiteral("Aquesta activitat no s'avalua amb rúbrica"),
                                     QStringLiteral("Per avaluar-la per criteris, edita l'activitat i tria "
                                                    "«Rúbrica» com a manera de posar la nota."),
                                     editActivityButton()));
        return;
    }
    const auto noRubric = [this] {
        if (m_state != u"noRubric")
            showState(
                QStringLiteral("noRubric"),
                new EmptyState(QStringLiteral("rule"), QStringLiteral("Aquesta activitat no té cap rúbrica"),
                               QStringLiteral("Edita l'activitat i tria-hi una rúbrica per poder avaluar "
                                              "per criteris."),
                               editActivityButton()));
    };
    if (!a.rubricId) {
        noRubric();
        return;
    }
    // When the activity moves from rubric 3 to rubric 5, the ids differ, so the handle of 3 is
    // disconnected and 5 is watched instead. Without the disconnect, a handle that lives on
    // elsewhere could still trigger refreshes here for the former rubric.
    if (m_rubricId != a.rubricId || !m_detail) {
        m_rubricId = a.rubricId;
        if (m_detail)
            disconnect(m_detail.get(), nullptr, this, nullptr);
        m_detail = m_scope.watch<RubricDetailValue>(*a.rubricId);
        connect(m_detail.get(), &LiveBase::changed, this, &RubricAssessScreen::refresh);
    }
    // These five are watched once and together, so testing one of them is enough. Their keys come
    // from the constructor's ids, which stay the same for the life of the page.
    if (!m_student) {
        const std::pair<qint64, qint64> key{m_activityId, m_studentId};
        m_student = m_scope.watch<StudentValue>(m_studentId);
        m_choices = m_scope.watch<RubricChoicesValue>(key);
        m_grade = m_scope.watch<RubricGradeValue>(key);
        m_scale = m_scope.watch<GroupGradeScaleValue>(m_groupId);
        m_students = m_scope.watch<StudentsValue>(m_groupId);
        for (LiveBase* live : std::initializer_list<LiveBase*>{
                 m_student.get(), m_choices.get(), m_grade.get(), m_scale.get(), m_students.get()})
            connect(live, &LiveBase::changed, this, &RubricAssessScreen::refresh);
    }
    // The scale and the list of students are left out here and in the check below: late or failed,
    // they do not hold back the page, and showAssess() manages without them.
    if (const std::exception_ptr failure = firstFailure(m_detail, m_student, m_choices, m_grade)) {
        showState(QStringLiteral("error"),
                  new EmptyState(QStringLiteral("error"), QStringLiteral("Alguna cosa no ha anat bé"),
                                 catalan().commonErrorDetail(friendlyError(failure, catalan()))));
        return;
    }
    if (!allHaveValues(m_detail, m_student, m_choices, m_grade)) {
        if (m_state != u"loading")
            showState(QStringLiteral("loading"), new AsyncValueView());
        return;
    }
    // The activity still names a rubric, but the rubric itself was not found; it is shown like an
    // activity without one.
    if (!m_detail->value()->has_value()) {
        noRubric();
        return;
    }
    const RubricDetail& detail = **m_detail->value();
    if (detail.criteria.isEmpty() || detail.levels.isEmpty()) {
        if (m_state != u"notReady") {
            // Made inside the state check, since a button made on a repeated refresh would have
            // neither parent nor body to own it.
            QPushButton* edit =
                pushButton(QStringLiteral("Edita la rúbrica"), {.symbol = QStringLiteral("edit_note")},
                           nullptr, QStringLiteral("assess-edit-rubric-empty"));
            // Copied out, because detail refers into the watched value, which may be replaced
            // before the button is pressed.
            const qint64 rubricId = detail.rubric.id;
            connect(edit, &QPushButton::clicked, this, [this, rubricId] { editRubric(rubricId); });
            showState(
                QStringLiteral("notReady"),
                new EmptyState(QStringLiteral("rule"), QStringLiteral("La rúbrica encara no està llesta"),
                               QStringLiteral("Per avaluar amb aquesta rúbrica, cal que tingui almenys un "
                                              "criteri i un nivell."),
                               edit));
        }
        return;
    }
    if (!m_student->value()->has_value()) {
        if (m_state != u"noStudent")
            showState(QStringLiteral("noStudent"), new EmptyState(QStringLiteral("person_off"),
                                                                  QStringLiteral("No s'ha trobat l'alumne")));
        return;
    }
    showAssess();
}

// Needs the activity, detail, student, choices and grade to have values, the first three with
// something inside: they are dereferenced unchecked. refresh() makes sure of that before calling.
void RubricAssessScreen::showAssess() {
    RubricAssessData data;
    data.groupId = m_groupId;
    data.activity = (*m_activity->value())->activity;
    data.detail = **m_detail->value();
    data.student = **m_student->value();
    data.choices = *m_choices->value();
    data.grade = *m_grade->value();
    // The group's scale comes first, then the one in the settings; with neither loaded, the
    // snapshot keeps its default.
    if (m_scale->hasValue())
        data.scale = *m_scale->value();
    else if (m_scope.settings().hasValue())
        data.scale = m_scope.settings().value()->gradeScale;
    // Stays empty until the list of students has loaded; its change signal then brings the page
    // back here with the real order.
    QList<qint64> ids;
    if (m_students->hasValue())
        for (const Student& s : *m_students->value())
            ids << s.id;
    data.neighbours = studentNeighbours(ids, m_studentId);

    const QString name = data.detail.rubric.name;
    m_subtitle->setToolTip(name);
    // The name is cut to the page's width less 200, but gets at least 120: a page 500 wide leaves
    // 300, one 300 wide leaves 120.
    m_subtitle->setText(
        m_subtitle->fontMetrics().elidedText(name, Qt::ElideRight, std::max(120, width() - 200)));
    // Updating the existing view, instead of making a new one, keeps the scroll position and the
    // keyboard focus.
    if (m_view) {
        m_view->setData(data);
    } else {
        auto* view = new RubricAssessView(m_scope, data);
        // Must come before m_view is set and the title extras are shown, as showState() clears the
        // one and hides the others.
        showState(QStringLiteral("assess"), view);
        m_view = view;
    }
    m_subtitle->show();
    m_editRubric->show();
}

} // namespace brevalo
