#pragma once

#include "data/repositories/term_results.h"

#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace brevalo {

// One student's card: photo, name, final score and a chip per block.
class GradebookStudentCard : public QWidget {
    Q_OBJECT
public:
    GradebookStudentCard(const GroupTermResults& results, const Student& student,
                         std::function<void(const Student&)> onTap, QWidget* parent = nullptr);
    // The chips' texts, in block order.
    QStringList chipTexts() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Student m_student;
    std::function<void(const Student&)> m_onTap;
    QStringList m_chips;
};

// The list view of the grades tab ("gradebook-list"): one card per student, in the results' order.
class GradebookList : public QScrollArea {
    Q_OBJECT
public:
    explicit GradebookList(std::function<void(const Student&)> onStudentTap, QWidget* parent = nullptr);
    void setResults(const GroupTermResults& results);
    QList<GradebookStudentCard*> cards() const;

private:
    std::function<void(const Student&)> m_onTap;
    std::optional<GroupTermResults> m_results;
    QWidget* m_column;
    QVBoxLayout* m_layout;
};

} // namespace brevalo
