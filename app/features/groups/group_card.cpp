/*
 * Draws one group as a card and turns clicks, keys and menu choices into navigation or actions on
 * that group. The constructor copies the group and lays out its texts, menu button and shortcuts;
 * muted(), read from that copy, decides whether the shortcuts exist at all. The badge and the line
 * hold only places in the layout, and paintEvent() draws them where the layout put them. Clicks,
 * shortcuts and keys meet in open(), which emits opened() and pushes the route, while menu choices
 * go through runMenuEntry(). A card does not follow later changes to its group: it shows the copy
 * it was built with.
 */
#include "features/groups/group_card.h"

#include "features/groups/group_actions.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/wrapped_label.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace brevalo {

namespace {

// Takes the low 32 bits as alpha, red, green, blue. An opaque colour such as 0xFF2196F3 is
// 4280391411, too big for a signed 32-bit int, hence the wide parameter. fromRgba() keeps the
// alpha, which the plain QColor(QRgb) constructor would drop.
QColor argb(qint64 value) {
    return QColor::fromRgba(QRgb(quint32(value)));
}

// A place the card paints itself. Unlike a spacer it counts as an item, so the layout keeps its
// spacing around it as it would around a widget.
class PaintedPlace : public QSpacerItem {
public:
    using QSpacerItem::QSpacerItem;
    bool isEmpty() const override { return false; }
};

// A shortcut into one tab: the icon over its label.
class QuickAction : public QAbstractButton {
public:
    // `label` is what is painted; `spoken` also names the group, so that a screen reader can tell
    // the same shortcut of two cards apart.
    QuickAction(const QString& symbol, const QString& label, QColor color, const QString& spoken,
                QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol), m_color(color) {
        setText(label);
        setAccessibleName(spoken);
        setToolTip(spoken);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Has Qt repaint on enter and leave; without it the underMouse() tint in paintEvent()
        // could appear or go late.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return QSize(80, 56); }
    QSize minimumSizeHint() const override { return QSize(48, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            // The text colour as a thin veil: alpha 31 of 255 (about 12%) when pressed, 20 (about
            // 8%) when only hovered.
            p.setBrush(QColor(theme.scheme.onSurface.red(), theme.scheme.onSurface.green(),
                              theme.scheme.onSurface.blue(), isDown() ? 31 : 20));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        }
        const QColor ink = AppColors::groupInk(m_color, theme.brightness);
        // 22 px wide and centred: in a width of 80 it starts at x = 29.
        paintSymbol(&p, m_symbol, QRectF((width() - 22) / 2.0, 8, 22, 22), ink);
        QFont font = theme.text.labelMedium;
        font.setBold(true);
        p.setFont(font);
        p.setPen(theme.scheme.onSurface);
        // Centred by its advance, as a text drawn in a box is.
        const int room = std::max(0, width() - 8);
        // The room leaves 4 px free on each side. At a width of 80 it is 72, so a label 40 px wide
        // starts at 4 + (72 - 40) / 2 = 20. The reference is used at once, since a later call may
        // empty the cache it points into.
        const QTextLayout& label = laidOutLabel(text(), font, room);
        if (label.lineCount() > 0)
            label.draw(&p, QPointF(4 + (room - label.lineAt(0).horizontalAdvance()) / 2, 32));
    }

private:
    // Every card shows the same few labels: each is elided and laid out once for a width, not
    // on every paint of every card. Kept for the program's life, never torn down after the
    // fonts it holds.
    static const QTextLayout& laidOutLabel(const QString& text, const QFont& font, int width) {
        static auto* laidOut = new QHash<QString, std::shared_ptr<QTextLayout>>();
        // Font, width and text each change the layout, so all three are in the key. The colour is
        // not: it comes from the painter's pen when the label is drawn, so a change of colour
        // alone needs no new layout.
        const QString key = font.key() + u'\n' + QString::number(width) + u'\n' + text;
        if (auto it = laidOut->constFind(key); it != laidOut->cend())
            return **it;
        // Resizing windows bring new widths, so the cache is bounded: at 64 entries it is emptied
        // whole and fills again from the labels then painted.
        if (laidOut->size() >= kLaidOutLabels)
            laidOut->clear();
        auto label =
            std::make_shared<QTextLayout>(QFontMetrics(font).elidedText(text, Qt::ElideRight, width), font);
        label->beginLayout();
        // One line is enough, as the text was already elided to this width.
        if (QTextLine line = label->createLine(); line.isValid()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
        }
        label->endLayout();
        return **laidOut->insert(key, label);
    }
    static constexpr int kLaidOutLabels = 64;

    QString m_symbol;
    QColor m_color;
};

// What showMenu() needs for one entry; `key` is the one runMenuEntry() takes.
struct MenuEntry {
    QString key;
    QString label;
    QString symbol;
};

} // namespace

// Group 7 gives "group-card-7". HomeBody finds the card to focus after a rebuild by this name, so
// it must depend on the id alone, not on anything that can be edited.
QString groupCardName(qint64 groupId) {
    return QStringLiteral("group-card-%1").arg(groupId);
}

GroupCard::GroupCard(AppScope& scope, const ClassGroup& group, int studentCount, bool pastCourse,
                     std::optional<int> course, QWidget* parent)
    : QFrame(parent), m_scope(scope), m_group(group), m_studentCount(studentCount), m_pastCourse(pastCourse),
      m_course(course) {
    const AppTheme& theme = currentTheme();
    const AppLocalizations& l10n = catalan();
    setObjectName(groupCardName(group.id));
    setCursor(Qt::PointingHandCursor);
    // The card must be able to hold the focus for keyPressEvent() to get its keys.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(group.name);
    // The card does not stretch by itself: the grid that holds it sets its geometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const QColor color = argb(group.color);
    auto* layout = new QVBoxLayout(this);
    // Without the row of shortcuts the bottom margin matches the top one, 14; with it 6 is enough.
    layout->setContentsMargins(16, 14, 8, muted() ? 14 : 6);
    layout->setSpacing(10);

    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    // The badge and the line under the row are painted by the card: the layout only keeps their
    // places. As widgets of their own they cost every card two more to build and to paint.
    m_badgePlace = new PaintedPlace(kBadge, kBadge, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // The layout owns the item from here on; m_badgePlace only points at it, for paintEvent() to
    // read its geometry.
    row->addItem(m_badgePlace);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QFont nameFont = theme.text.titleMedium;
    nameFont.setBold(true);
    auto* name = new TwoLineLabel(group.name, this);
    name->setObjectName(QStringLiteral("group-card-name"));
    name->setFont(nameFont);
    texts->addWidget(name);
    const QString subject = group.subject.trimmed();
    // A subject of blanks alone counts as none, so the line never starts with a lone separator.
    m_detail = subject.isEmpty() ? l10n.studentsCount(studentCount)
                                 : subject + QStringLiteral("  ·  ") + l10n.studentsCount(studentCount);
    auto* detail = new ElidedLabel(m_detail, this);
    detail->setObjectName(QStringLiteral("group-card-detail"));
    if (!subject.isEmpty())
        detail->setKeptEnd(QStringLiteral("  ·  ") + l10n.studentsCount(studentCount));
    detail->setFont(theme.text.bodyMedium);
    setThemeTextColor(detail, &ColorScheme::onSurfaceVariant);
    texts->addWidget(detail);
    // Keeps the name and the detail at the top when the card is made as high as the highest of its
    // row.
    texts->addStretch(1);
    row->addLayout(texts, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("group-menu"));
    m_menuButton->setToolTip(QStringLiteral("Opcions del grup"));
    m_menuButton->setAccessibleName(QStringLiteral("Opcions del grup"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFixedSize(40, 40);
    m_menuButton->setIconSize(QSize(22, 22));
    followTheme(m_menuButton, [](QWidget* w) {
        static_cast<QToolButton*>(w)->setIcon(
            symbolIcon(QStringLiteral("more_vert"), &ColorScheme::onSurfaceVariant, 22));
    });
    connect(m_menuButton, &QToolButton::clicked, this, &GroupCard::showMenu);
    row->addWidget(m_menuButton, 0, Qt::AlignTop);
    layout->addLayout(row);

    // A muted card skips all this, so m_linePlace stays null, which paintEvent() tests, and
    // keyPressEvent() finds no shortcut to match.
    if (!muted()) {
        m_linePlace = new PaintedPlace(0, 1, QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout->addItem(m_linePlace);
        auto* quick = new QHBoxLayout();
        quick->setSpacing(4);
        struct Tab {
            QString symbol, label;
            GroupTab tab;
        };
        const Tab tabs[] = {
            {QStringLiteral("how_to_reg"), QStringLiteral("Assistència"), GroupTab::attendance},
            {QStringLiteral("grading"), QStringLiteral("Notes"), GroupTab::grades},
            {QStringLiteral("thumbs_up_down"), QStringLiteral("Punts"), GroupTab::points}};
        for (const Tab& tab : tabs) {
            auto* action = new QuickAction(tab.symbol, tab.label, color,
                                           tab.label + QStringLiteral(" · ") + group.name, this);
            action->setObjectName(QStringLiteral("group-quick-") + groupTabName(tab.tab));
            // The card with the focus opens it by the key that opens the tab inside the group.
            const QKeySequence keys(Qt::CTRL | Qt::Key(Qt::Key_1 + int(tab.tab)));
            // Read back by keyPressEvent(). The digit is the tab's enum value plus one, so a tab
            // of value 2 gets Ctrl+3; reordering GroupTab changes the keys.
            action->setProperty("brevaloTabKey", keys);
            action->setToolTip(action->toolTip() + QStringLiteral(" (") +
                               keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
            const QString target = location::group(group.id, tab.tab);
            // `target` is captured by value, because the loop's variables are gone by the time of
            // the click.
            connect(action, &QAbstractButton::clicked, this, [this, target] { open(target); });
            quick->addWidget(action, 1);
        }
        layout->addLayout(quick);
    }
}

// The earlier course wins over the archived flag, the same precedence partitionGroups() uses to
// choose the section.
QString GroupCard::badgeSymbol() const {
    if (m_pastCourse)
        return QStringLiteral("history");
    if (m_group.archived)
        return QStringLiteral("inventory_2");
    return QStringLiteral("groups");
}

QString GroupCard::detailText() const {
    return m_detail;
}

// The third entry depends on the section: a card of an earlier course offers to continue the
// group, any other offers to archive or unarchive it. runMenuEntry() applies the same condition.
QStringList GroupCard::menuKeys() const {
    QStringList keys{QStringLiteral("edit"), QStringLiteral("handover")};
    keys << (m_pastCourse ? QStringLiteral("continueCourse") : QStringLiteral("archive"));
    keys << QStringLiteral("delete");
    return keys;
}

// A key that is unknown, or that does not fit the card's section, does nothing: "archive" on a
// card of an earlier course is ignored. The tasks are handed to runDetached(), so nothing here
// waits for their result.
void GroupCard::runMenuEntry(const QString& key) {
    QWidget* context = this;
    if (key == QLatin1String("edit"))
        runDetached(pushShowingSnack(context, location::groupEdit(m_group.id)));
    else if (key == QLatin1String("handover"))
        runDetached(openGroupHandover(context, m_group.id, m_pastCourse ? m_course : std::nullopt));
    else if (key == QLatin1String("continueCourse") && m_pastCourse)
        runDetached(continueGroupThisCourse(context, m_scope, m_group));
    else if (key == QLatin1String("archive") && !m_pastCourse)
        runDetached(setGroupArchived(context, m_scope, m_group, !m_group.archived));
    else if (key == QLatin1String("delete"))
        runDetached([](QWidget* c, AppScope* scope, ClassGroup g) -> QCoro::Task<void> {
            // Scope, widget and group come as parameters because a coroutine copies those into its
            // frame; captures would live in the lambda, a temporary already gone when the task
            // resumes. The wrapper also drops the bool, as the card has no use for it.
            co_await confirmDeleteGroup(c, *scope, g);
        }(context, &m_scope, m_group));
}

void GroupCard::showMenu() {
    // Built anew on each call, so the archive label follows the flag. It is on the heap because
    // popup() returns at once, and it deletes itself on closing.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("group-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& key : menuKeys()) {
        // The last branch below stands for "delete": a key added to menuKeys() needs a branch of
        // its own before it, or it would be shown as "Esborra".
        MenuEntry entry;
        if (key == QLatin1String("edit"))
            entry = {key, QStringLiteral("Edita"), QStringLiteral("edit")};
        else if (key == QLatin1String("handover"))
            entry = {key, QStringLiteral("Informe per al professor nou"), QStringLiteral("assignment_ind")};
        else if (key == QLatin1String("continueCourse"))
            entry = {key, QStringLiteral("Continua amb aquest grup aquest curs"), QStringLiteral("redo")};
        else if (key == QLatin1String("archive"))
            entry = m_group.archived
                        ? MenuEntry{key, QStringLiteral("Desarxiva"), QStringLiteral("unarchive")}
                        : MenuEntry{key, QStringLiteral("Arxiva"), QStringLiteral("archive")};
        else
            entry = {key, QStringLiteral("Esborra"), QStringLiteral("delete")};
        const bool danger = key == QLatin1String("delete");
        QAction* action = menu->addAction(
            symbolIcon(entry.symbol, danger ? &ColorScheme::error : &ColorScheme::onSurfaceVariant, 20),
            entry.label);
        action->setObjectName(QStringLiteral("group-menu-") + key);
        if (danger)
            markDestructive(action);
        connect(action, &QAction::triggered, this, [this, key] { runMenuEntry(key); });
    }
    // The point is the button's bottom left corner, so the menu drops down from it.
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

// The signal goes out first, so a listener has the location before the router is asked to move.
void GroupCard::open(const QString& location) {
    Q_EMIT opened(location);
    pushRoute(this, location);
}

void GroupCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    QColor fill = theme.scheme.surfaceContainerLow;
    // The hover tint comes before the muted mix, which then moves the result 60% towards the
    // surface. A hovered muted card so keeps only 0.04 × 0.4 = 1.6% of the tint.
    if (m_hovered)
        fill = AppColors::lerp(fill, theme.scheme.onSurface, 0.04);
    if (muted())
        fill = AppColors::lerp(fill, theme.scheme.surface, 0.6);
    paintOutlinedRoundedRect(&p, QRectF(rect()), theme.shapes.cardRadius, fill, theme.scheme.outlineVariant);
    if (m_linePlace != nullptr)
        p.fillRect(m_linePlace->geometry(), theme.scheme.outlineVariant);

    // The badge: a rounded square in the group's colour (faint when muted) with its icon.
    const QColor color = argb(m_group.color);
    // Only the corner is taken from the place: its height may grow with the row, and the badge
    // must stay a square of 44.
    const QRectF badge(m_badgePlace->geometry().topLeft(), QSizeF(kBadge, kBadge));
    p.setRenderHint(QPainter::Antialiasing);
    QColor badgeFill = color;
    if (muted())
        badgeFill.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(badgeFill);
    p.drawRoundedRect(badge, 12, 12);
    // White reads on the full colour but would be lost on the 18% fill of a muted badge.
    const QColor ink = muted() ? AppColors::groupInk(color, theme.brightness) : QColor(Qt::white);
    // 10 px off each side of 44 leaves a symbol of 24.
    paintSymbol(&p, badgeSymbol(), badge.adjusted(10, 10, -10, -10), ink);
}

void GroupCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // The widget that took the press also gets the release, even outside it, so dragging off the
    // card before letting go cancels the click. Groups of an earlier course open on their grades.
    if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        open(m_pastCourse ? location::group(m_group.id, GroupTab::grades) : location::group(m_group.id));
}

void GroupCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open(m_pastCourse ? location::group(m_group.id, GroupTab::grades) : location::group(m_group.id));
        return;
    }
    // Its shortcuts into the tabs, by their keys.
    const QKeySequence pressed(event->keyCombination());
    // Ctrl+1 is compared with the property set in the constructor. The menu button is among these
    // children too, but without the property it yields an empty sequence and does not match.
    // click() takes the same path as the mouse.
    for (QAbstractButton* action : findChildren<QAbstractButton*>())
        if (action->isVisible() && action->property("brevaloTabKey").value<QKeySequence>() == pressed) {
            action->click();
            return;
        }
    // Keys not used here go to the base class, which leaves them to the parent widget.
    QFrame::keyPressEvent(event);
}

void GroupCard::enterEvent(QEnterEvent* event) {
    // Moving onto a child button sends the card no leave event, so it stays tinted while the
    // pointer is over its shortcuts.
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void GroupCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

} // namespace brevalo
