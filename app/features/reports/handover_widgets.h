#pragma once

#include "base/text_input.h"
#include "data/tables/tables.h"

#include <QFrame>
#include <QList>
#include <QPlainTextEdit>
#include <QWidget>

#include <optional>

namespace brevalo {

class ElidedLabel;
class SegmentButton;

// "Informe per al professor nou"
QString handoverTitle();
// "Last, First", or the first name alone without a last name; both trimmed.
QString handoverStudentLabel(const Student& student);

// The page's title over the group's name (when known), each on one line.
class HandoverTitle : public QWidget {
    Q_OBJECT
public:
    explicit HandoverTitle(QWidget* parent = nullptr);
    void setGroupName(const std::optional<QString>& name);

private:
    ElidedLabel* m_title;
    ElidedLabel* m_group;
};

// What the handover PDF leaves out and why it stays in the school, on the secondary container.
class HandoverPrivacyNotice : public QFrame {
    Q_OBJECT
public:
    explicit HandoverPrivacyNotice(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A note box that grows with its text between `minLines` and `maxLines` visible lines (then it
// scrolls) and keeps to `maxLength` stored characters. Tab moves the focus on.
class HandoverNoteEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    HandoverNoteEdit(int minLines, int maxLines, int maxLength, QWidget* parent = nullptr);

    // Replaces the text without counting as an edit of the teacher's; no selection is left.
    void setNote(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The teacher changed the text.
    void edited();

private:
    void onChanged();
    void remember();
    int heightFor(int lines) const;

    int m_minLines;
    int m_maxLines;
    StoredLengthLimitingFormatter m_formatter;
    TextEditingValue m_last;
    QString m_lastEmitted;
    bool m_applying = false;
};

// The school years to report on as a segmented choice ("handover-course-<year>"), in the order
// given, the selected one checked, without a check mark.
class HandoverCourseChoice : public QWidget {
    Q_OBJECT
public:
    HandoverCourseChoice(const QList<int>& courses, int selected, QWidget* parent = nullptr);

Q_SIGNALS:
    void courseChosen(int schoolYear);

private:
    QList<SegmentButton*> m_segments;
};

} // namespace brevalo
