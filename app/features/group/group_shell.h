#pragma once

#include "data/tables/tables.h"
#include "ui/routes.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QKeySequence;
class QStackedWidget;

namespace brevalo {

class AppScope;
class SnackMessenger;
template <class T> class Live;

QString groupTabLabel(GroupTab tab);
QString groupTabSymbol(GroupTab tab);
// The key that opens the tab: Ctrl+1 to Ctrl+4, in the order of the tabs.
QKeySequence groupTabShortcut(GroupTab tab);

// What a tab's page can ask of the shell around it.
class GroupShellScope : public QWidget {
    Q_OBJECT
public:
    GroupShellScope(std::function<void(GroupTab)> selectTab, QWidget* parent = nullptr);
    // The nearest enclosing shell scope, or null outside a shell.
    static GroupShellScope* maybeOf(const QWidget* context);
    void selectTab(GroupTab tab) const { m_selectTab(tab); }

private:
    std::function<void(GroupTab)> m_selectTab;
};

// Inside a group's page: switches to its Students tab. Elsewhere: opens the new-student form of the
// group and shows the message it closes with.
void openStudentsTab(QWidget* context, qint64 groupId);

// The page of one group: four tabs, each built on its first visit and kept, hidden, afterwards;
// a rail at 840 pixels of width or more ("group-rail"), a bottom bar below ("group-bottom-bar").
class GroupShellScreen : public QWidget {
    Q_OBJECT
public:
    GroupShellScreen(AppScope& scope, qint64 groupId, GroupTab initialTab = GroupTab::attendance,
                     std::optional<QString> snack = std::nullopt, QWidget* parent = nullptr);
    ~GroupShellScreen() override;

    qint64 groupId() const { return m_groupId; }
    GroupTab currentTab() const { return m_tab; }
    bool isOpened(GroupTab tab) const;
    // The page built for the tab, or null while it has not been shown.
    QWidget* tabPage(GroupTab tab) const;
    SnackMessenger* tabMessenger(GroupTab tab) const;
    bool showsRail() const;
    bool showsNotFound() const { return m_notFound != nullptr; }

    void selectTab(GroupTab tab);
    // As Ctrl+1…4 do: selects the tab and puts the focus on its first control.
    void selectTabByKey(GroupTab tab);
    // The router hands a new opening tab: switch only when it differs from the previous one.
    void setInitialTab(GroupTab tab);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class NavBar;

    void groupChanged();
    void showNotFound();
    void updateLayout();
    void updateColours();
    void showOneShotSnack();
    QWidget* buildPage(GroupTab tab);

    AppScope& m_scope;
    qint64 m_groupId;
    GroupTab m_initialTab;
    GroupTab m_tab;
    std::optional<QString> m_snack;
    bool m_snackHandled = false;
    std::shared_ptr<Live<std::optional<ClassGroup>>> m_group;
    bool m_opened[4] = {false, false, false, false};
    QWidget* m_shell = nullptr;
    GroupShellScope* m_scopeWidget = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<QWidget*, 4> m_slots{};
    std::array<QPointer<QWidget>, 4> m_pages{};
    std::array<SnackMessenger*, 4> m_messengers{};
    NavBar* m_rail = nullptr;
    QWidget* m_divider = nullptr;
    NavBar* m_bar = nullptr;
    QWidget* m_notFound = nullptr;
};

} // namespace brevalo
