#pragma once

#include "ui/widgets/card.h"

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

namespace brevalo {

// A titled section of the report screens: the icon in the primary colour, the title as a heading,
// then the child stretched to the card's width.
class ReportSectionCard : public Card {
    Q_OBJECT
public:
    ReportSectionCard(const QString& symbol, const QString& title, QWidget* child,
                      const QMargins& insets = QMargins(16, 16, 16, 16), QWidget* parent = nullptr);

    QString title() const;
    QWidget* child() const { return m_child; }

private:
    QLabel* m_title;
    QWidget* m_child;
};

// A figure with its label and an optional muted detail below: "12" over "Aprovats".
class ReportStat : public QWidget {
    Q_OBJECT
public:
    ReportStat(const QString& value, const QString& label, std::optional<QColor> color = std::nullopt,
               const QString& detail = {}, QWidget* parent = nullptr);

    QLabel* valueLabel() const { return m_value; }
    QLabel* labelLabel() const { return m_label; }
    // None without a detail.
    QLabel* detailLabel() const { return m_detail; }

private:
    QLabel* m_value;
    QLabel* m_label;
    QLabel* m_detail = nullptr;
};

// A muted explanatory line in the medium body style.
class ReportMutedText : public QLabel {
    Q_OBJECT
public:
    explicit ReportMutedText(const QString& text, QWidget* parent = nullptr);
};

// Flips a long list of a report card between its first rows and all of them.
class ReportShowMoreButton : public QPushButton {
    Q_OBJECT
public:
    ReportShowMoreButton(bool expanded, int total, std::function<void()> onPressed,
                         QWidget* parent = nullptr);

    void setState(bool expanded, int total);
    bool expanded() const { return m_expanded; }

private:
    void refresh();
    bool m_expanded;
    int m_total;
};

// The muted text colour of the report screens.
QColor reportMutedColor();

} // namespace brevalo
