/*
 * Builds the page of one group: a stack of tab slots with its navigation, shown as a rail when the
 * page is wide and as a bottom bar when it is narrow. Clicks, shortcuts and widgets inside a tab
 * that go through GroupShellScope end in selectTab, which builds a tab's page on first opening and
 * keeps it afterwards. The watched group value drives groupChanged, which either recolours the
 * navigation or swaps the tabs for a not-found page. That swap is not undone here: it clears the
 * shell's widget pointers, so methods that use them check for it first.
 */
#include "features/group/group_shell.h"

#include "features/attendance/attendance_tab.h"
#include "features/grades/gradebook_tab.h"
#include "features/group/group_tab_placeholder.h"
#include "features/points/points_tab.h"
#include "features/students/students_tab.h"
#include "state/shared_values.h"
#include "ui/desktop_conventions.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/focus_keeper.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

namespace brevalo {

namespace {

// Compared with the width of the whole page, rail included: 840 shows the rail, 839 the bottom
// bar.
constexpr int kRailWidth = 840;

// The enum value serves as index into the slots, messengers, pages, stack and destinations. The
// stack and destinations are filled in the order of kGroupTabs, so that order must match the enum
// values, starting at 0.
int indexOf(GroupTab tab) {
    return int(tab);
}

// The colours the navigation takes from the group (or from the theme while there is none).
struct NavColours {
    QColor indicator;
    QColor selectedIcon;
};

// One destination: the icon on a pill when selected, the label under it.
class NavDestination : public QAbstractButton {
public:
    NavDestination(GroupTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab) {
        setText(groupTabLabel(tab));
        setAccessibleName(groupTabLabel(tab));
        setToolTip(groupTabLabel(tab) + QStringLiteral(" (") +
                   groupTabShortcut(tab).toString(QKeySequence::NativeText) + QLatin1Char(')'));
        // selectTabByKey finds the destination by this name, so both must build it the same way.
        setObjectName(QStringLiteral("nav-") + groupTabName(tab));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(64);
    }
    QSize sizeHint() const override { return QSize(80, 64); }
    void setColours(const NavColours& colours) {
        m_colours = colours;
        update();
    }

protected:
    // The arrows move along the destinations (Up and Left back, Down and Right on), Home and End go
    // to the first and the last; Return or Space opens the one with the focus.
    void keyPressEvent(QKeyEvent* event) override {
        // The siblings come in the order NavBar created them, which is the tab order. Another
        // button placed directly in the bar would become a stop for the arrows too.
        const QList<QAbstractButton*> all =
            parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
        const qsizetype at = all.indexOf(this);
        qsizetype to = -1;
        // A key with a modifier leaves the target at -1 and so goes to the button's own handling
        // below.
        if (event->modifiers() == Qt::NoModifier && at >= 0)
            switch (event->key()) {
            case Qt::Key_Home:
                to = 0;
                break;
            case Qt::Key_End:
                to = all.size() - 1;
                break;
            case Qt::Key_Up:
            case Qt::Key_Left:
                // Clamped, so the ends do not wrap: Left on the first gives max(0, -1) = 0 and the
                // focus stays put.
                to = std::max<qsizetype>(0, at - 1);
                break;
            case Qt::Key_Down:
            case Qt::Key_Right:
                to = std::min<qsizetype>(all.size() - 1, at + 1);
                break;
            default:
                break;
            }
        if (to < 0) {
            QAbstractButton::keyPressEvent(event);
            return;
        }
        // Moves just the focus; the selected tab stays as it is until the destination is clicked
        // or activated.
        all[to]->setFocus(Qt::TabFocusReason);
    }
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred across the button: in the rail a destination is 80 wide, so the pill runs from x
        // = 12 to x = 68.
        const QRectF pill((width() - 56) / 2.0, 6, 56, 30);
        // Selected wins over hovered: the group's tint is used when checked, else the text colour
        // at alpha 20 of 255, about 8 %.
        if (isChecked() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isChecked() ? m_colours.indicator
                                   : QColor(theme.scheme.onSurface.red(), theme.scheme.onSurface.green(),
                                            theme.scheme.onSurface.blue(), 20));
            p.drawRoundedRect(pill, 15, 15);
        }
        // The insets leave a square for the icon: 56 - 32 = 24 wide and 30 - 6 = 24 high.
        paintSymbol(&p, groupTabSymbol(m_tab), pill.adjusted(16, 3, -16, -3),
                    isChecked() ? m_colours.selectedIcon : theme.scheme.onSurfaceVariant);
        p.setFont(isChecked() ? theme.text.navLabelSelected : theme.text.navLabel);
        p.setPen(isChecked() ? theme.scheme.onSurface : theme.scheme.onSurfaceVariant);
        p.drawText(QRect(0, 40, width(), 20), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    GroupTab m_tab;
    NavColours m_colours;
};

} // namespace

// The four destinations in a column (rail) or a row (bottom bar), with its hairline.
class GroupShellScreen::NavBar : public QWidget {
public:
    NavBar(bool rail, GroupShellScreen* shell) : QWidget(shell), m_rail(rail) {
        setObjectName(rail ? QStringLiteral("group-rail") : QStringLiteral("group-bottom-bar"));
        markNavigation(this);
        setAutoFillBackground(false);
        auto* layout = new QBoxLayout(rail ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
        layout->setContentsMargins(rail ? 8 : 8, rail ? 16 : 5, rail ? 8 : 8, rail ? 16 : 3);
        layout->setSpacing(rail ? 12 : 0);
        for (const GroupTab tab : kGroupTabs) {
            auto* destination = new NavDestination(tab, this);
            // The page is the context object of the connection, so it ends with the page. The tab
            // is captured by value because the loop variable is gone by the time of a click.
            connect(destination, &QAbstractButton::clicked, shell, [shell, tab] { shell->selectTab(tab); });
            layout->addWidget(destination);
            m_destinations.push_back(destination);
        }
        if (rail) {
            layout->addStretch(1);
            // 80 for a destination plus the 8 margin on either side.
            setFixedWidth(96);
        } else {
            setFixedHeight(currentTheme().shapes.navigationBarHeight);
        }
    }
    // Sets the check mark on each destination, not just the new one. A click on a checkable button
    // toggles it first, so clicking the tab already open would leave it unchecked without this.
    void setSelected(GroupTab tab) {
        for (size_t i = 0; i < m_destinations.size(); ++i)
            m_destinations[i]->setChecked(int(i) == indexOf(tab));
    }
    void setColours(const NavColours& colours) {
        for (auto* destination : m_destinations)
            destination->setColours(colours);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.fillRect(rect(), m_rail ? s.surface : s.surfaceContainer);
        // The bar draws its own line along the top edge; the rail's line is the separate m_divider
        // widget beside it.
        if (!m_rail)
            p.fillRect(QRect(0, 0, width(), 1), s.outlineVariant);
    }

private:
    bool m_rail;
    std::vector<NavDestination*> m_destinations;
};

QString groupTabLabel(GroupTab tab) {
    switch (tab) {
    case GroupTab::attendance:
        return QStringLiteral("Assistència");
    case GroupTab::grades:
        return QStringLiteral("Notes");
    case GroupTab::points:
        return QStringLiteral("Punts");
    case GroupTab::students:
        return QStringLiteral("Alumnes");
    }
    // Reached just for a value outside the cases above; the caller then gets an empty string.
    return {};
}

QString groupTabSymbol(GroupTab tab) {
    switch (tab) {
    case GroupTab::attendance:
        return QStringLiteral("how_to_reg");
    case GroupTab::grades:
        return QStringLiteral("grading");
    case GroupTab::points:
        return QStringLiteral("thumbs_up_down");
    case GroupTab::students:
        return QStringLiteral("group");
    }
    return {};
}

// Digit key codes are consecutive, so index 0 gives Ctrl+1 and index 3 gives Ctrl+4. The sum stays
// on a digit up to index 8.
QKeySequence groupTabShortcut(GroupTab tab) {
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + indexOf(tab)));
}

GroupShellScope::GroupShellScope(std::function<void(GroupTab)> selectTab, QWidget* parent)
    : QWidget(parent), m_selectTab(std::move(selectTab)) {
    setObjectName(QStringLiteral("group-shell-scope"));
}

// Climbs from the widget itself through its parents and returns the nearest scope. A null context,
// or a widget outside a group page, gives null. The const_cast lets callers use the result to
// change tabs.
GroupShellScope* GroupShellScope::maybeOf(const QWidget* context) {
    for (const QWidget* w = context; w != nullptr; w = w->parentWidget())
        if (auto* scope = qobject_cast<GroupShellScope*>(const_cast<QWidget*>(w)))
            return scope;
    return nullptr;
}

// Inside a group page this just switches tab and groupId plays no part. Elsewhere it opens the
// new-student route for that group, started without waiting for it to end.
void openStudentsTab(QWidget* context, qint64 groupId) {
    if (GroupShellScope* scope = GroupShellScope::maybeOf(context)) {
        scope->selectTab(GroupTab::students);
        return;
    }
    runDetached(pushShowingSnack(context, location::studentNew(groupId)));
}

// Both navigation bars and all slots are made before the first selectTab, which uses them.
// groupChanged comes last because it may take the whole shell down again.
GroupShellScreen::GroupShellScreen(AppScope& scope, qint64 groupId, GroupTab initialTab,
                                   std::optional<QString> snack, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId), m_initialTab(initialTab), m_tab(initialTab),
      m_snack(std::move(snack)), m_group(scope.watch<GroupValue>(groupId)) {
    setObjectName(QStringLiteral("group-shell"));
    setAutoFillBackground(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Holds everything that goes when the group is not found. The outer layout belongs to the page
    // itself, so it remains to take the replacement.
    m_shell = new QWidget(this);
    auto* row = new QHBoxLayout(m_shell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new NavBar(true, this);
    // The bar is created as a child of the page; moving it under m_shell makes it hide and die
    // with the shell.
    m_rail->setParent(m_shell);
    row->addWidget(m_rail);
    m_divider = new QWidget(m_shell);
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    row->addWidget(m_divider);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Sits between the shell and the stack, so that maybeOf, climbing from a widget in any tab,
    // meets it.
    m_scopeWidget = new GroupShellScope([this](GroupTab tab) { selectTab(tab); }, m_shell);
    auto* scopeLayout = new QVBoxLayout(m_scopeWidget);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(m_scopeWidget);
    scopeLayout->addWidget(m_stack);
    for (const GroupTab tab : kGroupTabs) {
        auto* slot = new QWidget(m_stack);
        slot->setObjectName(QStringLiteral("group-slot-") + groupTabName(tab));
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        // The slot stays empty until selectTab first opens its tab, so unopened tabs build no
        // page.
        m_slots[indexOf(tab)] = slot;
        // Each tab shows its messages on itself, so they hide with it.
        m_messengers[indexOf(tab)] = new SnackMessenger(slot);
        m_stack->addWidget(slot);
    }
    column->addWidget(m_scopeWidget, 1);
    m_bar = new NavBar(false, this);
    m_bar->setParent(m_shell);
    column->addWidget(m_bar);
    row->addLayout(column, 1);
    outer->addWidget(m_shell);

    // Ctrl+1…4 reach a tab from anywhere on the page, however long its lists are.
    for (const GroupTab tab : kGroupTabs) {
        auto* shortcut = new QShortcut(groupTabShortcut(tab), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, tab] { selectTabByKey(tab); });
    }

    connect(m_group.get(), &LiveBase::changed, this, &GroupShellScreen::groupChanged);
    connect(&ThemeSignals::instance(), &ThemeSignals::changed, this, &GroupShellScreen::updateColours);
    selectTab(initialTab);
    updateLayout();
    // Called by hand because the watched value may already be there, and the signal reports just
    // later changes.
    groupChanged();
}

GroupShellScreen::~GroupShellScreen() = default;

bool GroupShellScreen::isOpened(GroupTab tab) const {
    return m_opened[indexOf(tab)];
}

QWidget* GroupShellScreen::tabPage(GroupTab tab) const {
    return m_pages[indexOf(tab)].data();
}

// Null once the not-found page is up, so callers must check the result as showOneShotSnack does.
SnackMessenger* GroupShellScreen::tabMessenger(GroupTab tab) const {
    return m_notFound != nullptr ? nullptr : m_messengers[indexOf(tab)];
}

// Reads the rail's own hidden flag, set by updateLayout, so the answer holds even while the page
// is not on screen.
bool GroupShellScreen::showsRail() const {
    return m_rail != nullptr && !m_rail->isHidden();
}

void GroupShellScreen::selectTab(GroupTab tab) {
    m_tab = tab;
    if (m_notFound != nullptr)
        return;
    const int i = indexOf(tab);
    if (!m_opened[i]) {
        // Set before the page is built, so a selectTab for the same tab made during construction
        // does not build a second page.
        m_opened[i] = true;
        QWidget* page = buildPage(tab);
        m_slots[i]->layout()->addWidget(page);
        m_pages[i] = page;
    }
    m_stack->setCurrentIndex(i);
    // Both bars are kept in step, as a resize can bring the hidden one into view.
    m_rail->setSelected(tab);
    m_bar->setSelected(tab);
}

void GroupShellScreen::selectTabByKey(GroupTab tab) {
    // Not from under an open dialog or sheet.
    if (m_notFound != nullptr || openDialogIn(window()) != nullptr || openSheetIn(window()) != nullptr)
        return;
    // Must be read before selectTab, which sets the flag.
    const bool first = !m_opened[indexOf(tab)];
    selectTab(tab);
    // The focus goes into the tab (the one left may have had it), on its first useful control,
    // and on to its content when a tab opened for the first time shows it: until then it waits on
    // the tab's destination, so that no control of a half-built tab passes for the one it starts on.
    QWidget* slot = m_slots[indexOf(tab)];
    QWidget* target = first ? nullptr : startControlOf(slot);
    // Also covers an opened tab that offers no start control. Of the two bars, the one on screen
    // supplies the destination.
    if (target == nullptr)
        for (NavBar* bar : {m_rail, m_bar})
            if (bar->isVisible())
                target = bar->findChild<QWidget*>(QStringLiteral("nav-") + groupTabName(tab));
    if (target != nullptr)
        target->setFocus(Qt::ShortcutFocusReason);
    focusPageStart(slot);
}

// Compares with the last tab asked for from outside, not the one showing. If the page began on
// grades and the user moved to points, another call with grades changes nothing, while one with
// students switches.
void GroupShellScreen::setInitialTab(GroupTab tab) {
    if (tab == m_initialTab)
        return;
    m_initialTab = tab;
    selectTab(tab);
}

// The page is made without a parent; selectTab adds it to the slot's layout, which takes it over.
QWidget* GroupShellScreen::buildPage(GroupTab tab) {
    if (tab == GroupTab::attendance)
        return new AttendanceTab(m_scope, m_groupId);
    if (tab == GroupTab::students)
        return new StudentsTab(m_scope, m_groupId);
    if (tab == GroupTab::points)
        return new PointsTab(m_scope, m_groupId);
    if (tab == GroupTab::grades)
        return new GradebookTab(m_scope, m_groupId);
    return new GroupTabPlaceholder(m_scope, m_groupId, groupTabName(tab), groupTabLabel(tab),
                                   groupTabSymbol(tab));
}

void GroupShellScreen::groupChanged() {
    // Not found means a finished load without error whose value is empty. While loading or after
    // an error the tabs stay, since the group may well exist.
    if (m_group->hasValue() && !m_group->hasError() && !m_group->isLoading() &&
        !m_group->value()->has_value()) {
        showNotFound();
        return;
    }
    updateColours();
}

void GroupShellScreen::showNotFound() {
    if (m_notFound != nullptr)
        return;
    // The tabs go: none of them may query a group that does not exist.
    m_shell->hide();
    // Deleted later rather than at once, because the change may arrive while code of a widget
    // inside the shell is still running.
    m_shell->deleteLater();
    m_shell = nullptr;
    m_rail = nullptr;
    m_bar = nullptr;
    m_stack = nullptr;
    m_slots = {};
    m_messengers = {};
    auto* page = new PageScaffold(QString(), false, this);
    page->setObjectName(QStringLiteral("group-not-found"));
    page->setBody(new EmptyState(QStringLiteral("group_off"), QStringLiteral("No s'ha trobat el grup")));
    layout()->addWidget(page);
    m_notFound = page;
}

void GroupShellScreen::updateColours() {
    if (m_notFound != nullptr)
        return;
    const AppTheme& theme = currentTheme();
    // The theme's colours serve until the group has loaded.
    NavColours colours{theme.scheme.primaryContainer, theme.scheme.onPrimaryContainer};
    if (m_group->hasValue() && m_group->value()->has_value()) {
        // The stored number is cut to 32 bits and read as alpha, red, green, blue: 0xFF336699 is
        // opaque with red 0x33.
        const QColor color = QColor::fromRgba(QRgb(quint32((*m_group->value())->color)));
        QColor indicator = color;
        indicator.setAlphaF(theme.isDark() ? 0.32 : 0.16);
        // The ink is worked out from the stored colour, not from the copy whose alpha was lowered
        // to 0.32 or 0.16.
        colours = {indicator, AppColors::groupInk(color, theme.brightness)};
    }
    m_rail->setColours(colours);
    m_bar->setColours(colours);
    // The divider fills itself from its palette's Window colour, so a theme change has to write it
    // again.
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, theme.scheme.outlineVariant);
    m_divider->setPalette(palette);
}

void GroupShellScreen::updateLayout() {
    // The rail is checked as well because showNotFound clears it some steps before it sets
    // m_notFound.
    if (m_notFound != nullptr || m_rail == nullptr)
        return;
    const bool rail = width() >= kRailWidth;
    m_rail->setVisible(rail);
    m_divider->setVisible(rail);
    m_bar->setVisible(!rail);
}

void GroupShellScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLayout();
}

void GroupShellScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_snackHandled)
        return;
    // Show events come again whenever the page reappears; the flag limits the message to the
    // first.
    m_snackHandled = true;
    if (m_snack)
        // After the first frame: the message lands on the tab shown by then.
        QTimer::singleShot(0, this, &GroupShellScreen::showOneShotSnack);
}

void GroupShellScreen::showOneShotSnack() {
    if (!m_snack)
        return;
    const QString text = *m_snack;
    // Taken out before it is shown, so a second call finds nothing. If the group turned out
    // missing there is no messenger and the text is dropped.
    m_snack.reset();
    if (SnackMessenger* messenger = tabMessenger(m_tab))
        showSnackOn(messenger, text);
}

} // namespace brevalo
