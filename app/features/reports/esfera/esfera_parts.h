#pragma once

#include "ui/desktop_conventions.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;

namespace brevalo {

class ElidedLabel;

// The app bar title of the esfer@ pages: the page's title with the group's name under it in small
// text; both cut with an ellipsis.
class EsferaTitle : public QWidget {
    Q_OBJECT
public:
    explicit EsferaTitle(const QString& title, QWidget* parent = nullptr);
    void setGroupName(const std::optional<QString>& name);
    QString groupName() const;

private:
    ElidedLabel* m_title;
    ElidedLabel* m_group;
};

// A tick box before a wrapping text, given as HTML (plain texts escaped). The box carries the row's key as
// its object name and takes the focus; a click on the text flips it too.
class TickRow : public QWidget {
    Q_OBJECT
public:
    TickRow(const QString& key, const QString& text, bool ticked, QWidget* parent = nullptr);
    QCheckBox* box() const { return m_box; }
    QLabel* label() const { return m_label; }
    // The text as read aloud and by tests (without markup).
    QString plainText() const;

Q_SIGNALS:
    void toggled(bool ticked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_box;
    QLabel* m_label;
};

// The number of a step or of a position in a small filled circle.
class NumberBadge : public QWidget {
    Q_OBJECT
public:
    explicit NumberBadge(int number, int size = 22, QWidget* parent = nullptr);
    int number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
};

// One line per step: its number in a badge, then its text, wrapping.
QWidget* numberedSteps(const QStringList& steps, QWidget* parent = nullptr);

// A card tinted with the secondary container: an icon, then the title in bold (when there is one)
// above the text.
class EsferaNotice : public QFrame {
    Q_OBJECT
public:
    EsferaNotice(const QString& symbol, const QString& title, const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Small text in the muted colour of the report screens.
QLabel* esferaMutedText(const QString& text, QWidget* parent, const QString& objectName = {});

// Keeps what a keyboard user is on across a rebuild of a page's content: the focused widget and the
// scroll positions, found again by object name in the new content.
class KeptPlace {
public:
    void take(QWidget* root);
    void restore(QWidget* root) const;

private:
    FocusPlace m_focus;
    QHash<QString, int> m_scrolls;
};

} // namespace brevalo
