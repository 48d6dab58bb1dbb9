#pragma once

#include "state/shared_values.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace brevalo {

class ElidedLabel;
class StudentAvatar;

// `child` centred, at most `maxWidth` wide, with at least 16 on each side.
QWidget* centeredColumn(QWidget* child, int maxWidth);

// A student's avatar that follows the stored photo.
StudentAvatar* liveStudentAvatar(AppScope& scope, const Student& student, double radius, QWidget* parent);

// One row of the students list ("student-row-<id>"): avatar, list name and the menu
// ("student-menu-<id>": "Edita", "Esborra").
class StudentRow : public QWidget {
    Q_OBJECT
public:
    StudentRow(AppScope& scope, const Student& student, QWidget* parent = nullptr);
    QToolButton* menuButton() const { return m_menuButton; }
    QString text() const;

Q_SIGNALS:
    void clicked();
    // 0 edit, 1 delete.
    void menuChosen(int item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ElidedLabel* m_name;
    QToolButton* m_menuButton;
    bool m_hovered = false;
};

// The photo gallery: tiles at most 180 wide, 12 apart in a row and 16 between rows, 0.78 wide for
// each unit of height ("student-tile-<id>").
class StudentGallery : public QWidget {
    Q_OBJECT
public:
    StudentGallery(AppScope& scope, const QList<Student>& students, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    int columnsFor(int width) const;

Q_SIGNALS:
    void studentClicked(qint64 studentId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<QWidget*> m_tiles;
};

} // namespace brevalo
