#pragma once

#include "data/tables/tables.h"

#include <QFrame>

#include <optional>

class QSpacerItem;
class QToolButton;

namespace brevalo {

class AppScope;

// The name of a group's card on the home page.
QString groupCardName(qint64 groupId);

// One group on the home page ("group-card-<id>"): colour badge, name, subject and students, the
// shortcuts to three tabs ("group-quick-<tab>") unless muted, and the menu ("group-menu").
class GroupCard : public QFrame {
    Q_OBJECT
public:
    // `course` is the earlier school year of the card's section, none for current and archived cards.
    GroupCard(AppScope& scope, const ClassGroup& group, int studentCount, bool pastCourse,
              std::optional<int> course, QWidget* parent = nullptr);

    const ClassGroup& group() const { return m_group; }
    bool muted() const { return m_group.archived || m_pastCourse; }
    // The menu entries shown, by their keys ("edit", "handover", "continueCourse", "archive", "delete").
    QStringList menuKeys() const;
    // Runs the menu entry with that key, as choosing it does.
    void runMenuEntry(const QString& key);
    // The line under the name.
    QString detailText() const;
    QString badgeSymbol() const;

Q_SIGNALS:
    // The card pushed a location (for tests and screen readers).
    void opened(const QString& location);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void open(const QString& location);
    void showMenu();

    AppScope& m_scope;
    ClassGroup m_group;
    int m_studentCount;
    bool m_pastCourse;
    std::optional<int> m_course;
    QString m_detail;
    static constexpr int kBadge = 44;
    QSpacerItem* m_badgePlace = nullptr;
    QSpacerItem* m_linePlace = nullptr; // none when muted: no shortcuts under the row
    QToolButton* m_menuButton = nullptr;
    bool m_hovered = false;
};

} // namespace brevalo
