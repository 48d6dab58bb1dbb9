/*
 * Two pages, one after the other, let the teacher pick students to copy from another group. The
 * first lists groups by school year and pushes the second, which shows the chosen group's students
 * with tick boxes. The second pops with a StudentsFromGroup, and the first then pops with that
 * same result. Both pages rebuild their whole list when live data changes, so the scroll position
 * and the ticks are kept outside the row widgets.
 */
#include "features/groups/edit/pick_students_pages.h"
#include "data/repositories/groups_repository.h"

#include "base/text.h"
#include "domain/school_year.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

// With currentYear 2025, a group of course 2024 goes to the past, while one of 2025 or 2026, or
// one without an entry, is current. Within a section the groups keep the order of the input.
QList<PickGroupSection> pickGroupSections(const QList<ClassGroup>& groups,
                                          const QHash<qint64, GroupCourses>& courses, int currentYear) {
    QMap<int, QList<ClassGroup>> past;
    QList<ClassGroup> current;
    for (const ClassGroup& group : groups) {
        const auto it = courses.constFind(group.id);
        if (it == courses.constEnd() || it->course >= currentYear)
            current << group;
        else
            past[it->course] << group;
    }
    QList<PickGroupSection> sections;
    // QMap sorts its keys upwards, so walking back from the end gives the newest year first: keys
    // 2022 and 2024 come out as 2024, 2022. The step back comes before the read because constEnd()
    // points past the last entry, and an empty map skips the loop.
    for (auto it = past.constEnd(); it != past.constBegin();) {
        --it;
        sections << PickGroupSection{it.key(), it.value()};
    }
    if (!current.isEmpty())
        sections << PickGroupSection{std::nullopt, current};
    return sections;
}

QString pickGroupLabel(const ClassGroup& group, const std::optional<int>& course) {
    if (!course)
        return group.name;
    return AppLocalizations::of().termLabelWithCourse(group.name, courseLabel(*course));
}

namespace {

constexpr int kColumnWidth = 720;

// A list of readable width with the page's usual side margins.
constexpr ColumnLook kListColumn{.maxWidth = kColumnWidth, .margins = {8, 8, 8, 24}};

// The group's colour at 18 % under a groups icon in the group's ink.
class PickGroupBadge : public QWidget {
public:
    PickGroupBadge(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = m_color;
        fill.setAlphaF(0.18);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        // 9 pixels off each side of the 40 pixel circle leave a 22 pixel icon.
        paintSymbol(&p, QStringLiteral("groups"), QRectF(rect()).adjusted(9, 9, -9, -9),
                    AppColors::groupInk(m_color, currentTheme().brightness));
    }

private:
    QColor m_color;
};

QWidget* chevronLabel(QWidget* parent) {
    return symbolLabel(QStringLiteral("chevron_right"), &ColorScheme::onSurfaceVariant, 24, parent);
}

// A student row: avatar, name and a tick box; a press anywhere on the row toggles the box.
class PickStudentRow : public QWidget {
public:
    PickStudentRow(const Student& student, bool ticked, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pick-student-row-%1").arg(student.id));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 12, 6);
        row->setSpacing(16);
        avatar = new StudentAvatar(student.id, student.firstName, student.lastName, 22, this);
        row->addWidget(avatar);
        auto* name = new QLabel(fullName(student), this);
        name->setFont(currentTheme().text.bodyLarge);
        row->addWidget(name, 1);
        box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("pick-student-%1").arg(student.id));
        box->setAccessibleName(fullName(student));
        box->setChecked(ticked);
        row->addWidget(box);
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
    }

    // Public so that the page can set the photo and connect the tick box.
    StudentAvatar* avatar;
    QCheckBox* box;

protected:
    // The position check lets the teacher cancel by sliding off the row before letting go. click()
    // flips the box and makes it emit toggled, which is where the page records the tick.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            box->click();
    }
};

} // namespace

// ---- the list of groups -------------------------------------------------------------------------

PickGroupPage::PickGroupPage(AppScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("pick-group-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("D'on són els alumnes?"), false, this);
    layout->addWidget(m_page);
    m_view = new AsyncValueView(m_page);
    m_view->setOnRetry([this] { followGroups(); });
    m_page->bodyLayout()->addWidget(m_view);

    // All four sources lead to the same rebuild, which reads their current values afresh, so the
    // order in which they arrive doesn't matter.
    connect(&m_groups, &LiveBase::changed, this, &PickGroupPage::rebuild);
    connect(&m_counts, &LiveBase::changed, this, &PickGroupPage::rebuild);
    connect(&scope.groupCourses(), &LiveBase::changed, this, &PickGroupPage::rebuild);
    connect(&scope.today(), &TodayNotifier::changed, this, &PickGroupPage::rebuild);
    m_counts.follow(scope.groupsRepository().watchStudentCounts());
    followGroups();
    rebuild();
}

// Used for the first load and for a retry. Loading is marked first because rebuild() shows an
// error only when the list isn't loading.
void PickGroupPage::followGroups() {
    m_groups.setLoading();
    m_groups.follow(m_scope.groupsRepository().watchGroups(true));
}

void PickGroupPage::rebuild() {
    if (m_groups.hasError() && !m_groups.isLoading()) {
        m_view->showError(m_groups.error());
        return;
    }
    const auto& courses = m_scope.groupCourses();
    if (!m_groups.hasValue() || !courses.hasValue()) {
        m_view->showLoading(m_view->state() == AsyncValueView::State::data);
        return;
    }
    // The list is built anew on each change, so the position must be read from the old scroll area
    // before showData() replaces it.
    int keepScroll = 0;
    if (auto* old = qobject_cast<QScrollArea*>(m_view->dataView()))
        keepScroll = old->verticalScrollBar()->value();

    const AppLocalizations& l10n = AppLocalizations::of(this);
    // Missing counts don't hold the list back: until they arrive, the groups show 0 students and
    // can't be opened, and the change signal of the counts then rebuilds the tiles.
    const QMap<qint64, int> counts = m_counts.hasValue() ? *m_counts.value() : QMap<qint64, int>();
    const int year = schoolYearOf(m_scope.today().value());
    const ScrollColumn page = scrollColumn(kListColumn, nullptr, QStringLiteral("pick-group-list"));
    QScrollArea* scroll = page.scroll;
    QWidget* content = page.column;
    QVBoxLayout* column = page.layout;
    for (const PickGroupSection& section : pickGroupSections(*m_groups.value(), *courses.value(), year)) {
        QLabel* header =
            sectionHeading(section.course ? QStringLiteral("Curs ") + courseLabel(*section.course)
                                          : l10n.groupsImportThisCourse(),
                           content, QStringLiteral("pick-header"));
        header->setContentsMargins(16, 20, 16, 8);
        column->addWidget(header);
        for (const ClassGroup& group : section.groups) {
            const int n = counts.value(group.id, 0);
            QStringList parts;
            if (!group.subject.isEmpty())
                parts << group.subject;
            parts << l10n.studentsCount(n);
            const QString label = pickGroupLabel(group, section.course);
            auto* tile = new ListTile(label, parts.join(QStringLiteral("  ·  ")), content);
            tile->setObjectName(QStringLiteral("pick-group-%1").arg(group.id));
            // The colour is stored as a 64-bit number of which the low 32 bits are alpha, red,
            // green and blue. 4281558681 is 0xFF336699, which gives alpha 255 and the colour
            // 336699.
            tile->setLeading(new PickGroupBadge(QColor::fromRgba(QRgb(quint32(group.color))), tile));
            tile->setTrailing(chevronLabel(tile));
            // A group without students has nothing to import, so its tile is listed but can't be
            // pressed.
            tile->setClickable(n > 0);
            tile->setEnabled(n > 0);
            // The group and label are captured by value, since the loop variables are long gone
            // when the tile is clicked.
            connect(tile, &ListTile::clicked, this,
                    [this, group, label] { runDetached(open(group, label)); });
            column->addWidget(tile);
        }
    }
    column->addStretch(1);
    m_view->showData(scroll);
    // The new scroll area hasn't been laid out yet and its range would clamp the old position, so
    // it is restored on a later turn of the event loop. With `scroll` as context, the call is
    // dropped if another rebuild has destroyed the area by then.
    QTimer::singleShot(0, scroll,
                       [scroll, keepScroll] { scroll->verticalScrollBar()->setValue(keepScroll); });
}

// The parameters are copies because the coroutine goes on after the click handler has returned.
// While it waits, the page or the router may be destroyed, hence the guarded pointers checked
// after the await.
QCoro::Task<void> PickGroupPage::open(ClassGroup group, QString label) {
    QPointer<PickGroupPage> self(this);
    QPointer<Router> router = Router::of(this);
    if (!router)
        co_return;
    const QVariant result = co_await router->pushPage(new PickStudentsPage(m_scope, group.id, label));
    // A result of another type means that no students were picked, and the list then stays open
    // for another choice.
    if (!self || !router || result.metaType() != QMetaType::fromType<StudentsFromGroup>())
        co_return;
    // Pops only when this page is on top, since otherwise the router would close some other page.
    if (router->topPage() == self.data())
        router->pop(result);
}

// ---- the students of one group ------------------------------------------------------------------

PickStudentsPage::PickStudentsPage(AppScope& scope, qint64 groupId, QString label, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId), m_label(std::move(label)) {
    setObjectName(QStringLiteral("pick-students-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(m_label, false, this);
    layout->addWidget(page);
    m_view = new AsyncValueView(page);
    m_view->setOnRetry([this] {
        // Let go of the failed list first, so that the next one starts afresh.
        m_students.reset();
        m_view->showLoading();
        // Until this runs m_students is null, a state in which rebuild() returns early and
        // tickedIds() is empty.
        QTimer::singleShot(0, this, [this] { follow(); });
    });
    page->bodyLayout()->addWidget(m_view, 1);

    auto* bottom = new QWidget(page);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 8, 16, 16);
    bottomRow->addStretch(1);
    m_import = pushButton({}, {.symbol = QStringLiteral("group_add")}, bottom, QStringLiteral("pick-import"));
    connect(m_import, &QPushButton::clicked, this, [this] {
        // The ids are worked out at the click from the current list, so students who left the
        // group while the page was open are not handed on.
        const QList<qint64> ids = tickedIds();
        if (ids.isEmpty())
            return;
        // Once the page is no longer on top, a late click must not pop the page that took its
        // place.
        if (Router* router = Router::of(this); router && router->topPage() == this)
            router->pop(QVariant::fromValue(StudentsFromGroup{m_label, ids}));
    });
    m_import->setMaximumWidth(kColumnWidth);
    // The large stretch lets the button fill a narrow window, and the maximum width centres it in
    // a wide one. In a row of 968 pixels it stops at 720, and the two side stretches share the
    // other 248, about 124 each.
    bottomRow->addWidget(m_import, 100);
    bottomRow->addStretch(1);
    page->bodyLayout()->addWidget(bottom);
    // Has to come last, because it leads to rebuild(), which uses both m_view and m_import.
    follow();
}

// The rebuild is called directly as well as connected, because a value that is already there would
// bring no change signal.
void PickStudentsPage::follow() {
    m_students = m_scope.watch<StudentsValue>(m_groupId);
    connect(m_students.get(), &LiveBase::changed, this, &PickStudentsPage::rebuild);
    rebuild();
}

// Only the unticked ids are stored, so a student who joins the group while the page is open starts
// out ticked. With students 1, 2 and 3 and m_unticked holding 2, the result is 1, 3. Without a
// loaded list it is empty.
QList<qint64> PickStudentsPage::tickedIds() const {
    QList<qint64> ids;
    if (m_students && m_students->hasValue())
        for (const Student& s : *m_students->value())
            if (!m_unticked.contains(s.id))
                ids << s.id;
    return ids;
}

void PickStudentsPage::updateButton() {
    const int n = int(tickedIds().size());
    m_import->setText(AppLocalizations::of(this).studentsImportButton(n));
    m_import->setEnabled(n > 0);
}

void PickStudentsPage::rebuild() {
    // Comes before the early returns so that the button is also brought up to date, and disabled,
    // while there is no list.
    updateButton();
    if (!m_students)
        return;
    // An error is checked before the value, so a list that has failed shows the error even if it
    // still holds earlier students.
    if (m_students->hasError()) {
        m_view->showError(m_students->error());
        return;
    }
    if (!m_students->hasValue()) {
        m_view->showLoading();
        return;
    }
    int keepScroll = 0;
    if (auto* old = qobject_cast<QScrollArea*>(m_view->dataView()))
        keepScroll = old->verticalScrollBar()->value();
    const ScrollColumn page = scrollColumn(kListColumn, nullptr, QStringLiteral("pick-student-list"));
    QScrollArea* scroll = page.scroll;
    QWidget* content = page.column;
    QVBoxLayout* column = page.layout;

    auto* info = new QWidget(content);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(16, 12, 16, 8);
    infoRow->setSpacing(12);
    infoRow->addWidget(symbolLabel(QStringLiteral("info"), &ColorScheme::onSurfaceVariant, 22, info), 0,
                       Qt::AlignTop);
    infoRow->addWidget(
        textLabel(
            QStringLiteral(
                "Es copien el nom, els cognoms i la foto de cada alumne. Les notes, les faltes, els punts, "
                "els comentaris dels informes i les observacions de la fitxa es queden al grup de l'any "
                "passat."),
            {.color = &ColorScheme::onSurfaceVariant}, info, QStringLiteral("pick-info")),
        1);
    column->addWidget(info);

    auto* actions = new QWidget(content);
    auto* actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(8, 0, 8, 4);
    auto* all = pushButton(QStringLiteral("Marca'ls tots"), {.kind = ButtonKind::text}, actions,
                           QStringLiteral("pick-tick-all"));
    auto* none = pushButton(QStringLiteral("Desmarca'ls tots"), {.kind = ButtonKind::text}, actions,
                            QStringLiteral("pick-untick-all"));
    actionsRow->addWidget(all);
    actionsRow->addWidget(none);
    actionsRow->addStretch(1);
    column->addWidget(actions);

    // A copy, which the handler of the untick button also keeps for as long as these rows exist.
    const QList<Student> students = *m_students->value();
    QList<PickStudentRow*> rows;
    QList<AppScope::Handle<StudentPhotoValue>> photos;
    for (const Student& student : students) {
        auto* row = new PickStudentRow(student, !m_unticked.contains(student.id), content);
        // The tick is written to m_unticked at once, which is how it survives a rebuild that
        // replaces the row.
        connect(row->box, &QCheckBox::toggled, this, [this, id = student.id](bool ticked) {
            if (ticked)
                m_unticked.remove(id);
            else
                m_unticked.insert(id);
            updateButton();
        });
        auto photo = m_scope.watch<StudentPhotoValue>(student.id);
        // The lambda holds the live photo as a bare pointer, so its handle has to be kept in
        // m_photos while the row is in use. The avatar is guarded because it goes away with its
        // row.
        auto applyPhoto = [avatar = QPointer<StudentAvatar>(row->avatar), live = photo.get()] {
            if (avatar)
                avatar->setPhoto(live->hasValue() ? *live->value() : std::nullopt);
        };
        connect(photo.get(), &LiveBase::changed, row, applyPhoto);
        // Puts in place a photo that is already loaded; later ones come through the signal.
        applyPhoto();
        photos << photo;
        rows << row;
        column->addWidget(row);
    }
    // Assigned after the loop, so that photos wanted by both the old and the new rows keep a
    // handle throughout.
    m_photos = photos;
    // The captured rows sit in the same column as this button, so they are there whenever it can
    // be clicked. Clearing the set also forgets ids that are no longer listed.
    connect(all, &QPushButton::clicked, this, [this, rows] {
        m_unticked.clear();
        for (PickStudentRow* r : rows)
            r->box->setChecked(true);
        updateButton();
    });
    // Unticks just the students listed now; one who joins later has no entry in the set and
    // appears ticked. The toggled handlers insert the same ids again, which a set ignores.
    connect(none, &QPushButton::clicked, this, [this, rows, students] {
        for (const Student& s : students)
            m_unticked.insert(s.id);
        for (PickStudentRow* r : rows)
            r->box->setChecked(false);
        updateButton();
    });
    column->addStretch(1);
    m_view->showData(scroll);
    QTimer::singleShot(0, scroll,
                       [scroll, keepScroll] { scroll->verticalScrollBar()->setValue(keepScroll); });
    updateButton();
}

} // namespace brevalo
