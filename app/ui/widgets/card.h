#pragma once

#include "ui/theme.h"
#include "ui/widgets/icons.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPainter;
class QHBoxLayout;
class QVBoxLayout;

namespace brevalo {

// A rounded rectangle of `fill` with a hairline `outline` just inside `rect`, as a one-pixel pen
// around it would draw it. Filled twice rather than stroked: stroking a rounded outline costs
// several times more, and a page paints many cards.
void paintOutlinedRoundedRect(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill,
                              const QColor& outline);

// A flat rounded card on the low surface container with a hairline border; its layout has 16
// pixels of inner space.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

// One roomy row of a list: an optional leading widget, a title with an optional subtitle and an
// optional trailing widget. Clickable rows show a hover layer and emit `clicked`.
class ListTile : public QWidget {
    Q_OBJECT
public:
    explicit ListTile(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setLeading(QWidget* widget);
    void setTrailing(QWidget* widget);
    // A widget on the title's line, right after the title (a tag that marks the row).
    void setTitleTag(QWidget* widget);
    void setClickable(bool clickable);
    QString title() const;
    QString subtitle() const;
    // For rows whose texts wrap or change after the row is made.
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QHBoxLayout* m_row;
    QVBoxLayout* m_texts;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_leading = nullptr;
    QWidget* m_trailing = nullptr;
    bool m_clickable = false;
    bool m_hovered = false;
};

// Sets the text colour of a label (or any widget that draws WindowText).
void setTextColor(QWidget* widget, const QColor& color);

// Runs `apply` on `widget` now and again after every switch of the app's theme, for what a
// widget takes from the theme once (text colours, icons).
void followTheme(QWidget* widget, std::function<void(QWidget*)> apply);
// The text colour of `widget` is the role of the current theme's colour scheme.
void setThemeTextColor(QWidget* widget, QColor ColorScheme::*role);
// The background (the Window colour) of `widget` is the role of the current theme's colour scheme.
void setThemeBackground(QWidget* widget, QColor ColorScheme::*role);
// `label` shows `icon` at `size` in the role of the current theme's colour scheme.
void setThemeIcon(QLabel* label, AppIcon icon, QColor ColorScheme::*role, int size);

} // namespace brevalo
