/*
 * Gives assistive technology a tree over a header that paints its columns itself. The factory
 * answers for the header widget with an interface that makes one child per column when asked and
 * remembers it by its registered id. A child holds only a weak pointer to the header and its
 * column index, so name, place and state are read fresh at each question. Actions travel the other
 * way: a child emits the header's own signals, and whatever listens to clicks hears them too.
 */
#include "features/grades/grid_header_accessible.h"

#include "features/grades/grid_header.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace brevalo {

namespace {

// One column of the header. The header paints every column itself, so the parts have no widget
// of their own and read what they say from the header each time.
class GridHeaderColumnAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    GridHeaderColumnAccessible(GridColumnHeader* header, int column) : m_header(header), m_column(column) {}

    // A part can outlive the header, which clears the weak pointer, or its column, when a shorter
    // list is set. With 5 columns left, part 7 answers invalid until an eighth column exists
    // again.
    bool isValid() const override { return m_header && m_column < m_header->columnCount(); }
    // Having no object, a part can't be looked up through one, so its parent has to register it
    // and keep the id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_header && m_header->window() ? m_header->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_header ? QAccessible::queryAccessibleInterface(m_header.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_header->columnLabel(m_column);
        case QAccessible::Description:
            return m_header->headerDetails(m_column).join(QStringLiteral(" · "));
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    // Accessibility rectangles are in screen coordinates, while the header gives the column in its
    // own.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = m_header->columnRect(m_column);
        return QRect(m_header->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override {
        return isValid() && m_header->column(m_column).kind == GradebookColumnKind::activity
                   ? QAccessible::Button
                   : QAccessible::ColumnHeader;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = m_header->hasFocus() && m_header->focusedColumn() == m_column;
        if (!m_header->isVisible())
            s.invisible = true;
        // A column scrolled wholly out of the header still exists as a child and is only marked
        // offscreen.
        if (!m_header->rect().intersects(m_header->columnRect(m_column)))
            s.offscreen = true;
        return s;
    }

    // The cast matters because the class has two bases: the action part lies at another address
    // than the object's start, and a void pointer can't correct that later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid())
            return {};
        QStringList names{pressAction()};
        if (m_header->column(m_column).kind == GradebookColumnKind::activity)
            names << showMenuAction();
        return names;
    }
    // The menu action is checked against the offered names, so on a block or points column it does
    // nothing.
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        // As a click and a long press of the column do.
        if (name == pressAction())
            Q_EMIT m_header->tapped(m_column);
        else if (name == showMenuAction() && actionNames().contains(name))
            Q_EMIT m_header->longPressed(m_column);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int column() const { return m_column; }

private:
    QPointer<GridColumnHeader> m_header;
    int m_column;
};

class GridColumnHeaderAccessible : public QAccessibleWidget {
public:
    explicit GridColumnHeaderAccessible(GridColumnHeader* header)
        : QAccessibleWidget(header, QAccessible::Grouping) {}
    // The parts belong to no object whose end would remove them, so their ids are given back here.
    ~GridColumnHeaderAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return header()->columnCount(); }

    // The range is checked before the cache, because ids of columns that have since gone stay in
    // it. They are used again if the list grows back.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= header()->columnCount())
            return nullptr;
        if (const auto found = m_ids.constFind(index); found != m_ids.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* part = new GridHeaderColumnAccessible(header(), index);
        m_ids.insert(index, QAccessible::registerAccessibleInterface(part));
        return part;
    }

    // A part still registered for a column past the present count gives -1, which agrees with what
    // child() returns for that index.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < header()->columnCount() ? it.key() : -1;
        return -1;
    }

    // Takes a screen position. The top 24 pixels hold the block bands, which are no column, so a
    // point at y 10 finds no child.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = header()->mapFromGlobal(QPoint(x, y));
        if (local.y() < kGridBandHeight)
            return nullptr;
        const int column = header()->columnAt(local.x());
        return column >= 0 ? child(column) : nullptr;
    }

    // With no columns the focused index may still be 0; child() then returns null.
    QAccessibleInterface* focusChild() const override {
        return header()->hasFocus() ? child(header()->focusedColumn()) : nullptr;
    }

private:
    GridColumnHeader* header() const { return static_cast<GridColumnHeader*>(widget()); }

    // Mutable because child() is const and still adds to it on first use. The key is the column
    // index.
    mutable QHash<int, QAccessible::Id> m_ids;
};

// Null tells Qt that this factory has no interface for the object, so that it goes on looking.
QAccessibleInterface* gridHeaderAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(GridColumnHeader::staticMetaObject.className()))
        if (auto* header = qobject_cast<GridColumnHeader*>(object))
            return new GridColumnHeaderAccessible(header);
    return nullptr;
}

} // namespace

void installGridHeaderAccessibility() {
    // The initialiser of a static local runs once, which keeps the factory from being installed
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(gridHeaderAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace brevalo
