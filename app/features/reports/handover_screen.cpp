/*
 * Shows one group's handover notes for one school year in editable fields, saves them in the
 * background and turns them into a PDF. Changes in the watched values lead to rebuild(), which
 * picks the state to show and starts load() for a year not read yet; load() fills the fields and
 * calls rebuild() again. An edit sets m_dirty and restarts the timer, and save() hands a copy of
 * the fields to writeNotes(). m_course is the year chosen and m_loadedCourse the year the fields
 * belong to, so writes go under m_loadedCourse. The fields outlive the forms that show them.
 */
#include "features/reports/handover_screen.h"

#include "base/app_error.h"
#include "base/failures.h"
#include "base/while_alive.h"
#include "data/app_database.h"
#include "data/documents/settings_document.h"
#include "data/reports/handover_data.h"
#include "data/reports/handover_queries.h"
#include "domain/school_year.h"
#include "features/competencies/competency_values.h"
#include "features/reports/background_write.h"
#include "features/reports/handover_widgets.h"
#include "features/reports/report_preview.h"
#include "features/reports/widgets/report_widgets.h"
#include "formats/pdf/handover_pdf.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace brevalo {

namespace {

constexpr int kGroupNoteLength = 2000;
constexpr int kStudentNoteLength = 200;

// Runs on after the page has gone: the snack still shows while the messenger is there.
QCoro::Task<bool> writeNotes(HandoverScreen::Writer writer, QPointer<SnackMessenger> messenger,
                             const AppLocalizations* l10n, ClassGroup group, int schoolYear,
                             HandoverNotes notes, QList<Student> students) {
    // The lambda holds its own copies of the group, notes and students, so the write needs nothing
    // from the page once it has started.
    return writeOrSnack([=] { return writer(group, schoolYear, notes, students); }, messenger, l10n,
                        [l10n](const QString& detail) { return l10n->handoverSaveError(detail); });
}

// The PDF of the notes as the fields showed them when it was asked for.
QCoro::Task<QByteArray> makeHandoverPdf(AppScope* scope, qint64 groupId, int schoolYear, QString today,
                                        HandoverNotes notes, const AppLocalizations* l10n) {
    auto loading = loadHandoverReport(scope->database(), groupId, schoolYear, today, notes);
    const std::optional<HandoverReportData> report = co_await loading;
    if (!report)
        throw AppError(QStringLiteral("No s'ha trobat el grup"));
    auto building = buildHandoverPdf(*report, *l10n);
    co_return co_await building;
}

} // namespace

HandoverNotes readHandoverNotesStrict(Db& db, const ClassGroup& group, int schoolYear) {
    const std::optional<QString> text = readSettingValue(db, handoverNotesKey(group, schoolYear));
    // No stored value, or only blanks, means that nothing was written yet and counts as empty
    // notes, not as a failure.
    if (!text || text->trimmed().isEmpty())
        return {};
    const auto json = parseSettingsDocument(text);
    // Both members may be absent, but one that is there must have the right type: {"group":"x"}
    // passes, while {"students":{"k":3}} ends in the exception below because 3 is not a string.
    bool wellFormed = json && json->is_object();
    if (wellFormed) {
        if (const auto g = json->find("group"); g != json->end() && !g->is_string())
            wellFormed = false;
        if (const auto s = json->find("students"); s != json->end()) {
            if (!s->is_object())
                wellFormed = false;
            else
                wellFormed = wellFormed &&
                             std::all_of(s->begin(), s->end(), [](const auto& v) { return v.is_string(); });
        }
    }
    if (!wellFormed)
        throw AppError(QStringLiteral("Les notes desades d'aquest curs no tenen el format esperat."));
    return HandoverNotes::decode(text);
}

QCoro::Task<void> openHandoverReport(QWidget* context, qint64 groupId, std::optional<int> course) {
    QPointer<Router> router = Router::of(context);
    if (!router || !AppScope::hasCurrent())
        co_return;
    auto pushing = router->pushPage(new HandoverScreen(AppScope::current(), groupId, course));
    co_await pushing;
}

// students alone can be empty for a moment, between the two retry callbacks, so rebuild() tests
// that handle before use and dereferences the other two directly.
struct HandoverScreen::Watches {
    AppScope::Handle<GroupValue> group;
    AppScope::Handle<StudentsValue> students;
    AppScope::Handle<GroupCurriculumStageValue> stage;
};

HandoverScreen::HandoverScreen(AppScope& scope, qint64 groupId, std::optional<int> course, Options options,
                               QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_groupId(groupId), m_passedCourse(course),
      m_options(std::move(options)), m_l10n(&AppLocalizations::of()), m_watches(std::make_unique<Watches>()) {
    setObjectName(QStringLiteral("handover-screen"));
    // The default reader and writer capture the scope, not the page, because the destructor's
    // write carries on without the page.
    AppScope* scopePtr = &scope;
    if (!m_options.read)
        m_options.read = [scopePtr](const ClassGroup& group, int year) {
            return scopePtr->database().run(
                [group, year](Db& db) { return readHandoverNotesStrict(db, group, year); });
        };
    if (!m_options.write)
        m_options.write = [scopePtr](const ClassGroup& group, int year, const HandoverNotes& notes,
                                     const QList<Student>& students) {
            return scopePtr->database().transaction([group, year, notes, students](Db& db) {
                writeHandoverNotes(db, group, year, notes, students);
            });
        };
    // Tidies the notes of deleted groups and students; its failure does not matter here.
    scope.database().transaction([](Db& db) { pruneHandoverNotes(db); });

    m_title = new HandoverTitle(this);
    appBar()->setTitleWidget(m_title);

    // The fields live as long as the page; each form borrows them.
    m_fieldHome = new QWidget(this);
    m_fieldHome->hide();
    m_groupNote = new HandoverNoteEdit(4, 12, kGroupNoteLength, m_fieldHome);
    m_groupNote->setObjectName(QStringLiteral("handover-group-note"));
    m_groupNote->setPlaceholderText(
        QStringLiteral("Com treballa, com és el clima de la classe, què hi funciona i què costa…"));
    m_groupNote->setAccessibleName(QStringLiteral("Com és el grup"));
    connect(m_groupNote, &HandoverNoteEdit::edited, this, &HandoverScreen::onChanged);

    m_body = new AsyncValueView(this);
    m_body->setObjectName(QStringLiteral("handover-body"));
    // A retry first lets go of the failed handle, then watches afresh. The new handle has to be
    // connected here, since the loop further down only reaches the first one.
    m_body->setOnRetryAfresh([this] { m_watches->students.reset(); },
                             [this] {
                                 m_watches->students = m_scope.watch<StudentsValue>(m_groupId);
                                 connect(m_watches->students.get(), &LiveBase::changed, this,
                                         &HandoverScreen::rebuild);
                                 rebuild();
                             });
    setBody(m_body);

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("handover-bottom-bar"));
    auto* bar = new QVBoxLayout(m_bottomBar);
    bar->setContentsMargins(16, 8, 16, 12);
    bar->setSpacing(8);
    m_failureLine = textLabel(QStringLiteral("Encara no s'ha desat: es tornarà a provar."),
                              {.style = &TextStyles::bodyMedium, .color = &ColorScheme::error}, m_bottomBar,
                              QStringLiteral("handover-save-failed"));
    m_failureLine->hide();
    bar->addWidget(m_failureLine);
    m_generate = pushButton(QStringLiteral("Fes l'informe"), {.symbol = QStringLiteral("picture_as_pdf")},
                            m_bottomBar, QStringLiteral("handover-generate"));
    connect(m_generate, &QPushButton::clicked, this, [this] { runDetached(generate()); });
    bar->addWidget(m_generate);
    m_bottomBar->hide();
    bodyLayout()->addWidget(m_bottomBar);

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { runDetached(saveDetached()); });

    // The handles must be set before rebuild() runs below, as it dereferences those of the group
    // and the stage.
    m_watches->group = scope.watch<GroupValue>(groupId);
    m_watches->students = scope.watch<StudentsValue>(groupId);
    m_watches->stage = scope.watch<GroupCurriculumStageValue>(groupId);
    for (LiveBase* live : std::initializer_list<LiveBase*>{m_watches->group.get(), m_watches->students.get(),
                                                           m_watches->stage.get(), &scope.groupCourses()})
        connect(live, &LiveBase::changed, this, &HandoverScreen::rebuild);
    connect(&scope.today(), &TodayNotifier::changed, this, &HandoverScreen::rebuild);
    takeMessenger();
    rebuild();
}

// Writes directly and not through save(), which continues on the page after its await. The fields
// are child widgets, deleted only by the base class destructor, so notes() can still read them
// here. The returned task is dropped, which does not stop it: a QCoro task starts at once and runs
// to its end.
HandoverScreen::~HandoverScreen() {
    m_saveTimer.stop();
    if (m_dirty && m_group && m_loadedCourse) {
        m_dirty = false;
        writeNotes(m_options.write, m_messenger, m_l10n, *m_group, *m_loadedCourse, notes(), m_students);
    }
}

// Looks the messenger up again when the page may have moved in the widget tree. When none is found
// the former one stays, so a later write can still report its failure there.
void HandoverScreen::takeMessenger() {
    if (SnackMessenger* messenger = SnackMessenger::of(this))
        m_messenger = messenger;
    m_l10n = &AppLocalizations::of();
}

void HandoverScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        takeMessenger();
    PageScaffold::changeEvent(event);
}

void HandoverScreen::showEvent(QShowEvent* event) {
    takeMessenger();
    PageScaffold::showEvent(event);
}

void HandoverScreen::hideEvent(QHideEvent* event) {
    // Hidden under another page or with its window as the program ends: the database may close
    // before the page goes, so what was typed is written now.
    runDetached(saveDetached());
    PageScaffold::hideEvent(event);
}

// Works out the page afresh from the current values and can be run at any time; loading, the empty
// states and a form with the same key keep their widgets. The checks go from the group to the
// students to the year, each relying on those before it.
void HandoverScreen::rebuild() {
    const Live<std::optional<ClassGroup>>& groupLive = *m_watches->group;
    const std::optional<ClassGroup> group = groupLive.valueOr(std::nullopt);
    m_title->setGroupName(group ? std::optional(group->name) : std::nullopt);

    // valueOr() gives nullopt both for a watch with no answer yet and for a group that does not
    // exist; hasValue() tells them apart, so the not-found state does not show up while loading.
    if (groupLive.hasValue() && !group) {
        showState(Shown::notFound, [] {
            return new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup"));
        });
        return;
    }
    const Live<QList<Student>>* studentsLive = m_watches->students.get();
    const auto& courses = m_scope.groupCourses();
    // The group courses are waited for only when no year was passed in, because then the first
    // year comes from them.
    const bool known = group && studentsLive && studentsLive->hasValue() &&
                       (m_passedCourse.has_value() || courses.hasValue());
    if (!known) {
        if (studentsLive && studentsLive->hasError() && !studentsLive->hasValue()) {
            m_shown = Shown::studentsError;
            m_bottomBar->hide();
            m_body->showError(studentsLive->error());
        } else {
            showLoading();
        }
        return;
    }
    const QList<Student> students = *studentsLive->value();
    if (students.isEmpty()) {
        showState(Shown::noStudents, [] {
            return new EmptyState(QStringLiteral("group"),
                                  QStringLiteral("Aquest grup encara no té alumnes"));
        });
        return;
    }

    const int current = m_scope.currentSchoolYear();
    std::optional<GroupCourses> groupCourses;
    if (courses.hasValue()) {
        const auto& all = *courses.value();
        if (const auto it = all.constFind(m_groupId); it != all.constEnd())
            groupCourses = *it;
    }
    // Chosen once and then kept, so later changes in the group courses do not move the teacher to
    // another year. The passed year wins, then the group's own, then the current one: with none
    // passed, 2024 for the group and 2025 now, it is 2024.
    if (!m_course)
        m_course = m_passedCourse ? *m_passedCourse : (groupCourses ? groupCourses->course : current);
    const int selected = *m_course;
    QList<int> choices = handoverCourseChoices(groupCourses, current);
    // The selected year must be among the choices even when it is not offered otherwise: 2025 and
    // 2024 with 2022 selected become 2025, 2024, 2022, newest first.
    if (!choices.contains(selected)) {
        choices << selected;
        std::sort(choices.begin(), choices.end(), std::greater<int>());
    }

    m_group = group;
    m_students = students;
    // An empty optional differs from any int, so a year is read when it is neither loaded, being
    // loaded nor failed. Without the failed check a failing year would be read over and over,
    // since each failure calls rebuild().
    if (m_loadedCourse != selected && m_loadingCourse != selected && m_failedCourse != selected)
        runDetached(load(*group, selected));

    // The form uses eso until the stage is known; when the stage arrives, showForm() only swaps
    // the intro text.
    const CurriculumStage stage = m_watches->stage->valueOr(CurriculumStage::eso);
    if (m_loadedCourse == selected) {
        showForm(stage, choices);
    } else if (m_failedCourse == selected) {
        m_shown = Shown::readFailure;
        m_formKey.clear();
        m_bottomBar->hide();
        takeFieldsBack();
        m_body->showData(buildReadFailure(choices));
    } else {
        showLoading();
    }
}

// Takes a function and not a widget, so nothing is built when the state is already on show.
template <class Make> void HandoverScreen::showState(Shown state, Make make) {
    m_bottomBar->hide();
    if (m_shown == state)
        return;
    m_shown = state;
    m_formKey.clear();
    takeFieldsBack();
    m_body->showData(make());
}

void HandoverScreen::showLoading() {
    m_bottomBar->hide();
    if (m_shown == Shown::loading)
        return;
    m_shown = Shown::loading;
    m_formKey.clear();
    takeFieldsBack();
    m_body->showLoading();
}

void HandoverScreen::takeFieldsBack() {
    // The form that goes must not take the fields with it.
    m_groupNote->setParent(m_fieldHome);
    for (HandoverNoteEdit* edit : std::as_const(m_controllers))
        edit->setParent(m_fieldHome);
}

void HandoverScreen::showForm(CurriculumStage stage, const QList<int>& choices) {
    m_bottomBar->show();
    // Rebuilt only when what it lays out changes, so the teacher's place in it stays.
    QStringList key{QString::number(*m_loadedCourse)};
    for (int c : choices)
        key << QString::number(c);
    for (const Student& s : std::as_const(m_students))
        key << QString::number(s.id) + u':' + handoverStudentLabel(s);
    // The key holds the loaded year, the choices, then id and label of each student, as in "2025",
    // "2025", "2024", "7:Last, First". A renamed, added or removed student therefore builds a new
    // form. The stage is left out, since the intro text can be changed in place.
    if (m_shown == Shown::form && key == m_formKey) {
        if (m_intro)
            m_intro->setText(introFor(stage));
        return;
    }
    // Noted before the fields change parent, which takes the focus from them. The new form reuses
    // the same fields, so the pointer stays good for setFocus() below. Iterating a QHash yields
    // its values, so the search runs over fields and not student ids.
    QWidget* focused = QApplication::focusWidget();
    const bool refocus =
        focused && (focused == m_groupNote ||
                    std::find(m_controllers.cbegin(), m_controllers.cend(), focused) != m_controllers.cend());
    int scrolled = 0;
    if (m_scroll)
        scrolled = m_scroll->verticalScrollBar()->value();
    // Worked out before m_shown and m_formKey are overwritten. The first key entry is the loaded
    // year, so the scroll position is kept when the students change, but not when another year is
    // shown.
    const bool keepScroll = m_shown == Shown::form && m_formKey.value(0) == key.value(0);
    m_shown = Shown::form;
    m_formKey = key;
    takeFieldsBack();
    m_body->showData(buildForm(stage, choices));
    // The new form may not be laid out yet, and a scroll bar cuts a value to its present range, so
    // the position is set from the event loop instead.
    if (keepScroll && m_scroll)
        QTimer::singleShot(0, m_scroll, [scroll = m_scroll, scrolled] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scrolled);
        });
    if (refocus && focused)
        focused->setFocus();
}

// Makes a student's field on first use and returns the same one from then on, so typed text
// survives a rebuilt form.
HandoverNoteEdit* HandoverScreen::controllerFor(const Student& student) {
    if (const auto it = m_controllers.constFind(student.id); it != m_controllers.cend())
        return *it;
    auto* edit = new HandoverNoteEdit(1, 3, kStudentNoteLength, m_fieldHome);
    edit->setObjectName(QStringLiteral("handover-student-%1").arg(student.id));
    edit->setPlaceholderText(QStringLiteral("Opcional"));
    edit->setAccessibleName(handoverStudentLabel(student));
    // A student who joins after the load gets the stored note here. setNote() does not emit
    // edited, so this does not mark the page dirty.
    edit->setNote(m_stored.of(student));
    connect(edit, &HandoverNoteEdit::edited, this, &HandoverScreen::onChanged);
    m_controllers.insert(student.id, edit);
    return edit;
}

// group is taken by value, as a reference could dangle after the first await. The part up to that
// await runs inside rebuild(), so m_loadingCourse is set before another rebuild can start the same
// read.
QCoro::Task<void> HandoverScreen::load(ClassGroup group, int schoolYear) {
    m_loadingCourse = schoolYear;
    QFuture<HandoverNotes> future;
    // A reader that throws instead of returning a future is turned into a failed future, so both
    // kinds of failure end up in the one handler below.
    try {
        future = m_options.read(group, schoolYear);
    } catch (...) {
        future = QtFuture::makeExceptionalFuture<HandoverNotes>(std::current_exception());
    }
    QPointer<HandoverScreen> self(this);
    std::optional<HandoverNotes> notes;
    std::exception_ptr failure;
    auto reading = whileAlive(this, future);
    try {
        notes = co_await reading;
        if (!notes)
            co_return; // the page has gone
    } catch (...) {
        failure = std::current_exception();
    }
    // Also sorts out overlapping reads of one year: after going from 2025 to 2024 and back, two
    // reads of 2025 may be running; the first to finish clears m_loadingCourse, and the second no
    // longer matches and is dropped.
    if (!self || m_loadingCourse != schoolYear || m_course != schoolYear)
        co_return; // another year was chosen meanwhile
    m_loadingCourse.reset();
    if (failure) {
        // Nothing is saved for this year until a read succeeds: stored notes are never replaced
        // by what was typed over notes that could not be read.
        m_failedCourse = schoolYear;
        m_readError = failure;
        rebuild();
        co_return;
    }
    m_stored = *notes;
    m_loadedCourse = schoolYear;
    m_failedCourse.reset();
    m_readError = nullptr;
    m_groupNote->setNote(m_stored.group);
    for (const Student& student : std::as_const(m_students))
        controllerFor(student)->setNote(m_stored.of(student));
    m_dirty = false;
    setSaveFailed(false);
    rebuild();
}

// Before a year is loaded the text has no year to be saved under, so an edit does not count.
void HandoverScreen::onChanged() {
    if (!m_loadedCourse)
        return;
    m_dirty = true;
    // Restarting puts the save off: with edits at 0, 300 and 700 ms and a delay of 800 ms, the one
    // save comes at 1500 ms.
    m_saveTimer.start();
}

// Follows m_students, not m_controllers, so the kept field of a student who has left the list is
// not included.
HandoverNotes HandoverScreen::notes() const {
    HandoverNotes notes{m_groupNote->toPlainText(), {}};
    for (const Student& student : m_students) {
        if (const auto it = m_controllers.constFind(student.id); it != m_controllers.cend())
            notes.students.append({handoverStudentKey(student), (*it)->toPlainText()});
    }
    return notes;
}

QCoro::Task<void> HandoverScreen::saveDetached() {
    co_await save();
}

QCoro::Task<bool> HandoverScreen::save() {
    m_saveTimer.stop();
    if (!m_dirty || !m_group || !m_loadedCourse)
        co_return true;
    // Cleared before the write starts, so an edit made while it runs sets the flag again and gets
    // its own save. Clearing it afterwards would lose track of that edit.
    m_dirty = false;
    QPointer<HandoverScreen> self(this);
    auto writing =
        writeNotes(m_options.write, m_messenger, m_l10n, *m_group, *m_loadedCourse, notes(), m_students);
    const bool stored = co_await writing;
    if (self) {
        if (!stored)
            self->m_dirty = true;
        self->setSaveFailed(!stored);
    }
    co_return stored;
}

void HandoverScreen::setSaveFailed(bool failed) {
    if (m_saveFailed == failed)
        return;
    m_saveFailed = failed;
    m_failureLine->setVisible(failed);
}

// m_loadedCourse stays as it is until the save is over, since save() takes the year to write under
// from it. After the resets, rebuild() finds the new year unread and starts load().
QCoro::Task<void> HandoverScreen::changeCourse(int schoolYear) {
    if (m_course == schoolYear)
        co_return;
    QPointer<HandoverScreen> self(this);
    auto saving = save(); // the typed text is stored under the year being left
    co_await saving;
    if (!self)
        co_return;
    m_course = schoolYear;
    m_loadedCourse.reset();
    m_failedCourse.reset();
    m_readError = nullptr;
    rebuild();
}

QCoro::Task<void> HandoverScreen::generate() {
    QPointer<HandoverScreen> self(this);
    auto saving = save(); // a failed save does not stop the PDF: it prints the fields as shown
    co_await saving;
    // Checked after the await, as another year may have been chosen by then and its notes not read
    // yet.
    if (!self || !m_group || !m_loadedCourse)
        co_return;
    const ClassGroup group = *m_group;
    const int year = *m_loadedCourse;
    const QString fileName = handoverFileNameFor(group.name, year, *m_l10n);
    // The notes, the year and the date are copied at this point, so later typing or another year
    // does not change the PDF, however late the builder is called. The scope and l10n are held as
    // pointers and must outlive the builder.
    PdfBuilder builder = [scope = &m_scope, groupId = group.id, year, today = m_scope.today().value(),
                          notes = notes(), l10n = m_l10n] {
        return makeHandoverPdf(scope, groupId, year, today, notes, l10n);
    };
    auto opening = openReportPreview(this, builder, fileName, handoverTitle());
    co_await opening;
}

} // namespace brevalo
