#pragma once

#include "domain/formula_rules.h"
#include "ui/theme.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brevalo {

class ListTile;

// The colour of a weight total: red over, amber under, green complete (lighter on a dark theme).
QColor weightStatusColor(WeightTotalStatus status, Brightness brightness);
// "Total: 80 % · 20 % per arribar al 100 %" and its siblings.
QString weightTotalLabel(double total);

// The sum of the block weights against 100 % ("weight-total-bar"): an icon and the total
// ("weight-total-label"), a bar filled in proportion ("weight-total-progress") and what it means
// ("weight-total-hint"). One unit for screen readers.
class WeightTotalBar : public QWidget {
    Q_OBJECT
public:
    explicit WeightTotalBar(double total, QWidget* parent = nullptr);

    WeightTotalStatus status() const { return m_status; }
    QColor color() const;
    double progress() const;
    QString label() const;
    QString hint() const;

private:
    double m_total;
    WeightTotalStatus m_status;
    QLabel* m_icon;
    QLabel* m_label;
    QLabel* m_hint;
};

// How the term grade is computed ("formula-how-card"), on the highest surface container.
class FormulaHowCard : public QFrame {
    Q_OBJECT
public:
    explicit FormulaHowCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The empty term ("formula-empty"): the presets ("formula-preset-<index>"), "Crea-la a mà"
// ("formula-manual") and the copy button ("formula-empty-copy"), disabled while busy.
class EmptyFormula : public QWidget {
    Q_OBJECT
public:
    explicit EmptyFormula(bool busy, QWidget* parent = nullptr);

Q_SIGNALS:
    void presetChosen(int index);
    void manualChosen();
    void copyChosen();
};

} // namespace brevalo
