#pragma once

#include "data/tables/tables.h"
#include "domain/points.h"
#include "ui/widgets/bottom_sheet.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>

#include <optional>

class QPushButton;
class QStackedWidget;

namespace brevalo {

class AppScope;
class PointValueSelector;
class PointsTextField;

// One reason to give ("points-sheet-reason-<id>"): tinted in its value's colour, with the emoji,
// the label and the signed value.
class ReasonButton : public QAbstractButton {
    Q_OBJECT
public:
    ReasonButton(const PointReason& reason, QWidget* parent = nullptr);
    const PointReason& reason() const { return m_reason; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PointReason m_reason;
};

// Buttons of equal width in rows: three columns from 560 pixels of width, two below.
class ReasonButtonGrid : public QWidget {
    Q_OBJECT
public:
    explicit ReasonButtonGrid(QWidget* parent = nullptr);
    void addButton(QWidget* button);
    int columnsFor(int width) const { return width >= 560 ? 3 : 2; }
    int columns() const { return columnsFor(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowHeight() const;
    QList<QWidget*> m_buttons;
};

// The sheet in which the teacher picks the point for one student ("student-points-sheet"): a
// button per active reason, or a custom reason with a typed label and a chosen value. It writes
// nothing; it closes with the choice.
class StudentPointsSheet : public BottomSheet {
    Q_OBJECT
public:
    StudentPointsSheet(AppScope& scope, const QList<PointReason>& reasons, const Student& student,
                       long long total, QWidget* context);

    const std::optional<PointChoice>& choice() const { return m_choice; }
    bool customShown() const { return m_customShown; }
    int customValue() const { return m_value; }
    PointsTextField* labelField() const { return m_label; }
    PointValueSelector* selector() const { return m_selector; }
    QPushButton* giveButton() const { return m_give; }
    ReasonButtonGrid* grid() const { return m_grid; }

    void showCustom(bool shown);
    // Closes with the custom reason when the form is valid.
    void submitCustom();

private:
    bool customValid() const;
    void refreshCustom();

    QStackedWidget* m_pages;
    ReasonButtonGrid* m_grid = nullptr;
    PointsTextField* m_label;
    PointValueSelector* m_selector;
    QPushButton* m_give;
    QPointer<QPushButton> m_other;
    bool m_customShown = false;
    int m_value = 1;
    std::optional<PointChoice> m_choice;
};

// Opens the sheet over `context`'s window; the choice, or none when it was dismissed.
QCoro::Task<std::optional<PointChoice>> showStudentPointsSheet(QWidget* context, AppScope& scope,
                                                               QList<PointReason> reasons, Student student,
                                                               long long total);

} // namespace brevalo
