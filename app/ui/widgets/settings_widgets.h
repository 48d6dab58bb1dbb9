#pragma once

// The small views every settings page shares, so that they all look and behave alike.

#include "ui/widgets/card.h"

#include <QDateTime>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace brevalo {

enum class AppIcon;

// A section heading: small title style, bold, in the muted text colour; 20 px at the sides, 24
// above, 8 below; announced as a heading.
class SettingsSectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionTitle(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_label;
};

// A card without outer margin whose children stand in one column at its full width, inside the
// given outer spacing (16 px at the sides for a group placed on a page; none inside a section).
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(QList<QWidget*> children = {}, QMargins outer = QMargins(16, 0, 16, 0),
                           QWidget* parent = nullptr);
    void addChild(QWidget* child);
    QVBoxLayout* childLayout() const { return m_column; }

private:
    QVBoxLayout* m_column;
};

// The child limited to `maxWidth` (720 on settings pages, 560 on narrow forms) and centred at the
// top of its space.
class MaxWidth : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSettingsPage = 720;
    static constexpr int kNarrowForm = 560;
    MaxWidth(QWidget* child, int maxWidth, QWidget* parent = nullptr);
};

// A paragraph led by a 20 px icon in a colour of the theme (primary unless given), 12 px apart,
// wrapping.
class IconParagraph : public QWidget {
    Q_OBJECT
public:
    IconParagraph(const QString& symbol, const QString& text,
                  QColor ColorScheme::*role = &ColorScheme::primary, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_text;
};

// "dilluns 3 de febrer, 18:05": the moment in local time as a backup tile names it.
QString backupMomentText(const QDateTime& moment);

// One automatic backup: a history icon, its local date and time, and "Restaura" (disabled without
// an action) below.
class BackupEntryTile : public QWidget {
    Q_OBJECT
public:
    BackupEntryTile(const QDateTime& moment, std::function<void()> onRestore, QWidget* parent = nullptr);
    QString title() const;
    QPushButton* restoreButton() const { return m_restore; }

private:
    QLabel* m_title;
    QPushButton* m_restore;
};

} // namespace brevalo
