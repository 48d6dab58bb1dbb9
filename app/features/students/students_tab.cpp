/*
 * Shows a group's students as rows or as a photo gallery, with search, an add button and a menu in
 * the bar. The live student list is the one source of what is shown: its changed signal leads to
 * refresh, which sets the bar from the search and gallery flags and builds the content anew.
 * Navigation, deleting and adding run as detached coroutines that do not touch the shown list; it
 * changes when the live value does. The tab can be destroyed while a coroutine waits, so they keep
 * guarded pointers and copies of what they need afterwards.
 */
#include "features/students/students_tab.h"

#include "base/text.h"
#include "base/while_alive.h"
#include "data/app_database.h"
#include "features/group/group_title.h"
#include "features/students/bulk_add_sheet.h"
#include "features/students/student_actions.h"
#include "features/students/students_tab_views.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/focus_keeper.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// onStudentMenu compares the number carried by StudentRow::menuChosen with these, so their order
// has to stay in step with the row's menu.
enum StudentMenuItem { editItem, deleteItem };

// The menu owns the new action; the returned pointer is for connecting it.
QAction* menuItem(QMenu* menu, const QString& symbol, const QString& text, const QString& name) {
    QAction* action = menu->addAction(symbolIcon(symbol, &ColorScheme::onSurfaceVariant, 24), text);
    action->setObjectName(name);
    return action;
}

} // namespace

// Keeps the order of the given list. A blank query is no filter, so typing just spaces leaves the
// whole group on screen.
QList<Student> filterStudents(const QList<Student>& students, const QString& query) {
    if (query.trimmed().isEmpty())
        return students;
    const QString folded = foldText(query);
    QList<Student> shown;
    for (const Student& s : students) {
        // Both written forms of the name are tried, so a query running across first and last names
        // can match in either form.
        if (foldText(fullName(s)).contains(folded) || foldText(listName(s)).contains(folded))
            shown.append(s);
    }
    return shown;
}

StudentsTab::StudentsTab(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_groupId(groupId) {
    setObjectName(QStringLiteral("students-tab"));
    const AppTheme& theme = currentTheme();

    // refreshBar picks the page by number: the title must be added first (0) and the search row
    // second (1).
    m_titleStack = new QStackedWidget(this);
    m_title = new GroupAppBarTitle(std::nullopt, QStringLiteral("Alumnes"), m_titleStack);
    m_titleStack->addWidget(m_title);
    auto* searchRow = new QWidget(m_titleStack);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(4);
    m_closeSearch = appBarAction(QStringLiteral("arrow_back"), QStringLiteral("Tanca la cerca"),
                                 QStringLiteral("students-close-search"), searchRow);
    m_closeSearch->setIcon(symbolIcon(QStringLiteral("arrow_back"), &ColorScheme::onSurface, 24));
    searchLayout->addWidget(m_closeSearch);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("students-search-field"));
    m_search->setPlaceholderText(QStringLiteral("Cerca un alumne"));
    m_search->setFrame(false);
    m_search->setFont(theme.text.bodyLarge);
    m_search->setProperty("brevaloFocusBorderless", true);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    searchLayout->addWidget(m_search, 1);
    m_titleStack->addWidget(searchRow);
    m_titleStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    appBar()->setTitleWidget(m_titleStack);

    m_clearButton = appBarAction(QStringLiteral("close"), QStringLiteral("Tanca"),
                                 QStringLiteral("students-clear-search"), this);
    m_searchButton = appBarAction(QStringLiteral("search"), QStringLiteral("Cerca"),
                                  QStringLiteral("students-search"), this);
    m_viewButton = appBarAction(QStringLiteral("photo_library"), QStringLiteral("Mostra les fotos"),
                                QStringLiteral("students-view"), this);
    m_importButton = appBarAction(QStringLiteral("upload_file"), QStringLiteral("Importa d'un Excel o CSV"),
                                  QStringLiteral("students-import"), this);
    m_menuButton = appBarAction(QStringLiteral("more_vert"), QStringLiteral("Més opcions"),
                                QStringLiteral("students-menu"), this);
    auto* menu = new QMenu(m_menuButton);
    menu->setObjectName(QStringLiteral("students-menu-items"));
    QAction* addMany = menuItem(menu, QStringLiteral("playlist_add"), QStringLiteral("Afegeix-ne diversos"),
                                QStringLiteral("menu-add-many"));
    QAction* editGroup = menuItem(menu, QStringLiteral("edit"), QStringLiteral("Edita el grup"),
                                  QStringLiteral("menu-edit-group"));
    QAction* competencies = menuItem(menu, QStringLiteral("checklist"), QStringLiteral("Competències"),
                                     QStringLiteral("menu-competencies"));
    QAction* reports = menuItem(menu, QStringLiteral("description"), QStringLiteral("Informes"),
                                QStringLiteral("menu-reports"));
    m_menuButton->setMenu(menu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    for (QToolButton* action : {m_clearButton, m_searchButton, m_viewButton, m_importButton, m_menuButton})
        appBar()->addAction(action);

    m_fab = setFloatingAction(QStringLiteral("person_add"), QStringLiteral("Afegeix alumne"),
                              QStringLiteral("students-add"));

    m_body = new AsyncValueView(this);
    m_body->setOnRetryAfresh(
        [this] {
            // The value may outlive this handle, so it is disconnected before the handle is
            // dropped; otherwise it could still call refresh. Until subscribe runs, m_students is
            // null, which refreshBar and rebuildContent both allow for.
            if (m_students)
                disconnect(m_students.get(), nullptr, this, nullptr);
            m_students.reset();
        },
        [this] { subscribe(); });
    setBody(m_body);

    connect(m_searchButton, &QToolButton::clicked, this, &StudentsTab::openSearch);
    connect(m_closeSearch, &QToolButton::clicked, this, &StudentsTab::closeSearch);
    // Escape in the search closes it before it would leave the page.
    onEscape(m_search, [this] {
        // With the search closed the key is reported as unused, leaving Escape to its usual
        // effect.
        if (!m_searchOpen)
            return false;
        closeSearch();
        return true;
    });
    // Clearing keeps the search open, unlike closeSearch. The emptied text hides this button
    // through textChanged, so the focus goes back to the field.
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus();
    });
    // Each change of the text filters the list again and may show or hide the clear button.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        refreshBar();
        rebuildContent();
    });
    connect(m_viewButton, &QToolButton::clicked, this, [this] {
        m_gallery = !m_gallery;
        refresh();
    });
    connect(m_importButton, &QToolButton::clicked, this,
            [this] { runDetached(push(location::groupImport(m_groupId), true)); });
    connect(m_fab, &QPushButton::clicked, this,
            [this] { runDetached(push(location::studentNew(m_groupId), true)); });
    connect(addMany, &QAction::triggered, this, [this] { runDetached(this->addMany()); });
    connect(editGroup, &QAction::triggered, this,
            [this] { runDetached(push(location::groupEdit(m_groupId), true)); });
    connect(competencies, &QAction::triggered, this,
            [this] { runDetached(push(location::competencies(m_groupId), false)); });
    connect(reports, &QAction::triggered, this,
            [this] { runDetached(push(location::groupReport(m_groupId), false)); });

    // The handle is stored in a member, so the group value behind the title stays held for as long
    // as the tab exists.
    m_group = m_scope.watch<GroupValue>(m_groupId);
    followGroupTitle(m_title, *m_group);

    // Comes last because it refreshes at once, and refresh uses the title stack, the bar's
    // buttons, the add button and the body made above.
    subscribe();
}

// Serves both the first load and a retry. The direct refresh is needed because a value that is
// already there gives no changed signal to a new listener.
void StudentsTab::subscribe() {
    m_students = m_scope.watch<StudentsValue>(m_groupId);
    connect(m_students.get(), &LiveBase::changed, this, &StudentsTab::refresh);
    refresh();
}

// A messenger found from the tab is preferred; the one of the whole app is the fallback.
SnackMessenger* StudentsTab::messenger() const {
    if (SnackMessenger* m = SnackMessenger::of(this))
        return m;
    return appMessenger();
}

void StudentsTab::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    // Whether there is a page to go back to is known once the tab is on screen.
    refreshBar();
}

void StudentsTab::refresh() {
    refreshBar();
    rebuildContent();
}

void StudentsTab::refreshBar() {
    // hasValue is asked before the list is looked into. While loading, after a failure without a
    // value, or in an empty group this is false, which hides search, view switch and add button;
    // import and the menu stay within reach, and the empty view has its own add buttons.
    const bool hasStudents = m_students && m_students->hasValue() && !m_students->value()->isEmpty();
    m_titleStack->setCurrentIndex(m_searchOpen ? 1 : 0);
    if (m_searchOpen) {
        // In search the row's own arrow leads out, so the page's back button gives way to it.
        appBar()->setBackVisible(false);
    } else {
        Router* router = Router::of(this);
        appBar()->setBackVisible(router && router->canPop());
    }
    m_clearButton->setVisible(m_searchOpen && !m_search->text().isEmpty());
    m_searchButton->setVisible(!m_searchOpen && hasStudents);
    m_viewButton->setVisible(!m_searchOpen && hasStudents);
    m_viewButton->setIcon(symbolIcon(m_gallery ? QStringLiteral("list") : QStringLiteral("photo_library"),
                                     &ColorScheme::onSurfaceVariant, 24));
    const QString viewTip =
        m_gallery ? QStringLiteral("Mostra la llista") : QStringLiteral("Mostra les fotos");
    m_viewButton->setToolTip(viewTip);
    m_viewButton->setAccessibleName(viewTip);
    m_importButton->setVisible(!m_searchOpen);
    m_menuButton->setVisible(!m_searchOpen);
    m_fab->setVisible(hasStudents && !m_searchOpen);
}

// Replaces the whole content with one built from the current snapshot, flags and query. It does
// nothing in the gap between the two steps of a retry.
void StudentsTab::rebuildContent() {
    if (!m_students)
        return;
    // A rebuild keeps the place the teacher scrolled to.
    int scrolled = 0;
    // Must be read before showAsyncValue puts a new view in place. The area is found by the name
    // buildContent gives it; the empty and no-match views have none, so after them the list starts
    // at the top.
    if (auto* old = m_body->dataView()
                        ? m_body->dataView()->findChild<QScrollArea*>(QStringLiteral("students-scroll"))
                        : nullptr)
        scrolled = old->verticalScrollBar()->value();
    AsyncSnapshot<QList<Student>> snapshot;
    snapshot.loading = m_students->isLoading();
    snapshot.error = m_students->error();
    snapshot.value = m_students->value();
    showAsyncValue(*m_body, snapshot, [this](const QList<Student>& list) { return buildContent(list); });
    // A new scroll area has no range until it is laid out, and setting its value now would be cut
    // to 0. The zero timer waits for that, and a list that became shorter ends at its new maximum:
    // 900 becomes 400 if 400 is the end.
    if (scrolled > 0 && m_body->dataView()) {
        if (auto* scroll = m_body->dataView()->findChild<QScrollArea*>(QStringLiteral("students-scroll"))) {
            QPointer<QScrollArea> guard(scroll);
            QTimer::singleShot(0, scroll, [guard, scrolled] {
                if (guard)
                    guard->verticalScrollBar()->setValue(scrolled);
            });
        }
    }
    // Freshly built content must not cover the floating button.
    m_fab->raise();
    // Students just added may first appear with this rebuild, so the wish to focus them is tried
    // again once the new widgets are in place.
    if (!m_focusAdded.isEmpty())
        QTimer::singleShot(0, this, &StudentsTab::focusAddedStudents);
}

// Moves the keyboard focus to the first of the students just added. It is tried right after adding
// and again after each rebuild while ids are pending; if the tab is hidden or the list does not
// show them, the ids are kept for a later try.
void StudentsTab::focusAddedStudents() {
    QWidget* view = m_body->dataView();
    if (m_focusAdded.isEmpty() || view == nullptr || !isVisible())
        return;
    QWidget* first = nullptr;
    QPoint firstAt;
    // The ids come in the order of adding, which need not be the order on screen, so positions are
    // compared: the topmost wins, then the leftmost. Of tiles at (200, 0) and (16, 0) the second
    // is taken. Both names are tried because either view may be showing.
    for (const qint64 id : std::as_const(m_focusAdded))
        for (const QString& name :
             {QStringLiteral("student-row-%1").arg(id), QStringLiteral("student-tile-%1").arg(id)})
            if (auto* w = view->findChild<QWidget*>(name); w != nullptr && w->isVisibleTo(view)) {
                const QPoint at = w->mapTo(view, QPoint(0, 0));
                if (first == nullptr || at.y() < firstAt.y() ||
                    (at.y() == firstAt.y() && at.x() < firstAt.x())) {
                    first = w;
                    firstAt = at;
                }
            }
    if (first == nullptr)
        return; // the list does not show them yet
    // Cleared before the dialog check, so an open dialog drops the wish instead of delaying it;
    // focus does not jump later, when the teacher is busy elsewhere.
    m_focusAdded.clear();
    // Not from under a dialog the teacher opened meanwhile.
    if (openDialogIn(window()) != nullptr || openSheetIn(window()) != nullptr)
        return;
    first->setFocus(Qt::OtherFocusReason);
}

// Builds one of three views: the invitation to add students, the message that nothing matches, or
// the scrolling list or gallery. The result has no parent yet; the caller puts it into the body.
QWidget* StudentsTab::buildContent(const QList<Student>& students) {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    if (students.isEmpty()) {
        auto* actions = new QWidget();
        auto* column = new QVBoxLayout(actions);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        actions->setMinimumWidth(320);
        auto* add = pushButton(QStringLiteral("Afegeix a mà"), {.symbol = QStringLiteral("person_add")},
                               actions, QStringLiteral("students-empty-add"));
        auto* import = pushButton(QStringLiteral("Importa d'un Excel o CSV"),
                                  {.kind = ButtonKind::outlined, .symbol = QStringLiteral("upload_file")},
                                  actions, QStringLiteral("students-empty-import"));
        auto* many = pushButton(QStringLiteral("Afegeix-ne diversos"), {.kind = ButtonKind::text}, actions,
                                QStringLiteral("students-empty-add-many"));
        // These repeat the ways of adding from the bar, menu and floating button, the last of
        // which is hidden while the group is empty.
        for (QPushButton* button : {add, import, many}) {
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(button);
        }
        connect(add, &QPushButton::clicked, this,
                [this] { runDetached(push(location::studentNew(m_groupId), true)); });
        connect(import, &QPushButton::clicked, this,
                [this] { runDetached(push(location::groupImport(m_groupId), true)); });
        connect(many, &QPushButton::clicked, this, [this] { runDetached(addMany()); });
        auto* empty = new EmptyState(
            QStringLiteral("person_add"), QStringLiteral("Encara no hi ha cap alumne"),
            QStringLiteral("Afegeix-los un per un o importa la llista d'un Excel o CSV."), actions);
        empty->setObjectName(QStringLiteral("students-empty"));
        return empty;
    }

    // The query counts only while the search is open; otherwise it is empty and filterStudents
    // returns everyone.
    const QString query = m_searchOpen ? m_search->text() : QString();
    const QString trimmed = query.trimmed();
    const QList<Student> shown = filterStudents(students, query);

    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    // The trimmed query picks the wording: of 24 students with 3 matches for "an" it counts 3
    // results, but for a query of spaces it still counts 24 students.
    QLabel* header =
        textLabel(trimmed.isEmpty() ? l10n.studentsCount(int(students.size()))
                                    : l10n.studentsResults(int(shown.size())),
                  {.style = &TextStyles::labelLarge, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
                  nullptr, QStringLiteral("students-header"));
    header->setContentsMargins(0, 12, 0, 8);

    // Reached only through a search, since a group without students has returned above.
    if (shown.isEmpty()) {
        pageLayout->addWidget(centeredColumn(header, 840));
        auto* none = new EmptyState(QStringLiteral("search_off"), l10n.studentsNoMatches(trimmed));
        none->setObjectName(QStringLiteral("students-no-matches"));
        pageLayout->addWidget(none, 1);
        return page;
    }

    QScrollArea* scroll = verticalScrollArea(page);
    scroll->setObjectName(QStringLiteral("students-scroll"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_gallery) {
        // The gallery spans the width, and its header lines up with the first tile.
        header->setContentsMargins(16, 12, 16, 8);
        column->addWidget(header);
    } else {
        column->addWidget(centeredColumn(header, 840));
    }
    // One gallery widget gets the whole filtered list and reports clicks by id, while the list
    // view makes a row widget per student.
    if (m_gallery) {
        auto* gallery = new StudentGallery(m_scope, shown, content);
        arrowGroup(gallery, ArrowKeys::grid);
        // However the tab is reached, it starts on its first student.
        markStart(gallery);
        connect(gallery, &StudentGallery::studentClicked, this,
                [this](qint64 id) { runDetached(push(location::student(m_groupId, id), true)); });
        auto* wrap = new QWidget(content);
        auto* wrapLayout = new QVBoxLayout(wrap);
        wrapLayout->setContentsMargins(16, 0, 16, 0);
        wrapLayout->addWidget(gallery);
        column->addWidget(wrap);
    } else {
        auto* list = new QWidget(content);
        // One Tab stop: Up and Down move between students; the menu key opens a row's "⋮".
        QVBoxLayout* rows = arrowColumn(list);
        markStart(list);
        for (const Student& s : shown) {
            auto* row = new StudentRow(m_scope, s, list);
            // The click needs just the id, but the menu captures the whole student, because
            // deleting shows the name. Both are copies: the filtered list is local and gone by the
            // time a signal arrives.
            connect(row, &StudentRow::clicked, this,
                    [this, id = s.id] { runDetached(push(location::student(m_groupId, id), true)); });
            connect(row, &StudentRow::menuChosen, this, [this, s](int item) { onStudentMenu(s, item); });
            rows->addWidget(row);
        }
        column->addWidget(centeredColumn(list, 840));
    }
    // Room after the last item so that the floating button never covers it.
    column->addSpacing(96);
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    pageLayout->addWidget(scroll, 1);
    return page;
}

// The focus is set after refresh, which brings the page with the search field to the front.
void StudentsTab::openSearch() {
    m_searchOpen = true;
    refresh();
    m_search->setFocus();
}

void StudentsTab::closeSearch() {
    m_searchOpen = false;
    {
        // Without the block, clearing would fire textChanged and build the content once here and
        // again in refresh below. The block ends with its scope, so later typing is heard again.
        const QSignalBlocker block(m_search);
        m_search->clear();
    }
    refresh();
}

// showSnack is true for the screens whose result may be a message to show on return. The target is
// taken by value, so it lives in the coroutine's frame while the pushed screen is open.
QCoro::Task<void> StudentsTab::push(QString target, bool showSnack) {
    if (showSnack) {
        co_await pushShowingSnack(this, target);
        co_return;
    }
    if (Router* router = Router::of(this))
        co_await router->push(target);
}

void StudentsTab::onStudentMenu(const Student& student, int item) {
    if (item == editItem)
        runDetached(push(location::studentEdit(m_groupId, student.id), true));
    else if (item == deleteItem)
        runDetached(deleteStudent(student));
}

// Asks first, then deletes and confirms with a message. The student is taken by value because a
// rebuild during the dialog destroys the row that sent it.
QCoro::Task<void> StudentsTab::deleteStudent(Student student) {
    QPointer<StudentsTab> self(this);
    const AppLocalizations& l10n = AppLocalizations::of(this);
    const QString name = fullName(student);
    const bool confirmed = co_await confirmDialog(
        this, QStringLiteral("Esborra l'alumne"), l10n.studentsDeleteTitle(name), true,
        QStringLiteral("També se n'esborraran les notes, l'assistència, els punts, els "
                       "comentaris dels informes i la foto. Aquesta acció no es pot desfer."));
    // self is checked after the wait and before any member is used: the tab may have closed under
    // the dialog.
    if (!confirmed || !self)
        co_return;
    // Messenger, scope and id are fetched while the tab is known to exist. The action below
    // captures no this, so a deletion under way does not depend on the tab staying open.
    QPointer<SnackMessenger> messenger = this->messenger();
    AppScope* scope = &m_scope;
    const qint64 id = student.id;
    AsyncAction remove = [scope, id]() -> QCoro::Task<void> {
        // The wait is bound to the database, not to the tab, so leaving the page does not cut it
        // short.
        auto deleting = whileAlive(&scope->database(), scope->database().transaction([id](Db& db) {
            GroupsRepository::deleteStudent(db, id);
        }));
        co_await deleting;
    };
    const bool done = co_await tryOn(messenger, l10n, std::move(remove));
    // A failed deletion gives false and so no success message; the messenger itself may also be
    // gone by now.
    if (done && messenger)
        showSnackOn(messenger, l10n.studentsDeletedSnack(name));
}

// The sheet ends in one of three ways: closed without a choice, a text to look over in the import
// screen, or finished students that are added straight away.
QCoro::Task<void> StudentsTab::addMany() {
    QPointer<StudentsTab> self(this);
    const std::optional<BulkAddChoice> choice = co_await BulkAddSheet::show(this);
    if (!self || !choice)
        co_return;
    if (const auto* review = std::get_if<BulkAddReview>(&*choice)) {
        Router* router = Router::of(this);
        if (!router)
            co_return;
        const QString target = location::groupImport(m_groupId);
        // The text travels as the route's extra, which the import route reads when it builds its
        // screen.
        const QVariant extra(review->text);
        const QVariant result = co_await router->push(target, extra);
        // Going back without importing gives no PopSnack, and then there is nothing to tell.
        if (!self || result.userType() != qMetaTypeId<PopSnack>())
            co_return;
        const PopSnack snack = result.value<PopSnack>();
        showSnackOn(messenger(), snack.message, snack.action);
        co_return;
    }
    co_await addParsed(std::get<BulkAddStudents>(*choice).students);
}

// Adds the students that are not yet in the group, then offers an undo and moves the focus to the
// new ones.
QCoro::Task<void> StudentsTab::addParsed(QList<ParsedStudent> students) {
    if (students.isEmpty())
        co_return;
    const AppLocalizations& l10n = AppLocalizations::of(this);
    AppScope* scope = &m_scope;
    const qint64 groupId = m_groupId;
    QPointer<StudentsTab> self(this);

    std::optional<QList<Student>> current;
    std::exception_ptr failure;
    try {
        // The group is read from the database at this moment instead of taken from the shown list,
        // which may be loading or out of date; the check for duplicates rests on it.
        auto reading = whileAlive(this, scope->database().run([groupId](Db& db) {
            return GroupsRepository::getStudents(db, groupId);
        }));
        current = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        showErrorOn(this->messenger(), l10n, failure);
        co_return;
    }
    // Without the current students nobody can be recognised as already present, so nothing is
    // added.
    if (!current)
        co_return;
    const ImportPlan plan = planImport(students, existingStudentKeys(*current));
    // Taken before the write, after which the tab may be gone; the write itself uses the scope and
    // the copied group id.
    const QPointer<SnackMessenger> messenger = this->messenger();

    QList<qint64> ids;
    try {
        ids = co_await addStudentsReturningIds(scope->groupsRepository(), groupId, plan.newStudents);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        showErrorOn(messenger, l10n, failure);
        co_return;
    }
    // With 3 added and 2 already present the message joins both counts with " · "; with none
    // present it has just the first. If nobody was new, it still appears, but without an undo.
    QString text = l10n.studentsAddedSnack(int(ids.size()));
    if (plan.alreadyInGroup > 0)
        text += QStringLiteral(" · ") + l10n.studentsAlreadyThereCount(plan.alreadyInGroup);
    std::optional<SnackAction> action;
    if (!ids.isEmpty()) {
        // A late undo leaves the students that already have something recorded.
        action = undoActionOn(messenger, l10n, undoStudentsAdded(scope, ids));
    }
    if (messenger)
        showSnackOn(messenger, text, action);
    // The focus goes to the new students the snack speaks of, not wherever the closed sheet left it.
    if (self && !ids.isEmpty()) {
        // The ids are stored first, because the live list may not hold the new students yet; then
        // this try finds nothing and rebuildContent repeats it. Ids still waiting from an earlier
        // add are replaced.
        m_focusAdded = ids;
        focusAddedStudents();
    }
}

} // namespace brevalo
