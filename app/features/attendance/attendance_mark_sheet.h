#pragma once

#include "features/attendance/attendance_values.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevalo {

class SnackMessenger;

// The excuse switch of the sheet ("attendance-sheet-justified").
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Everything about one student's mark of one day and list ("attendance-mark-sheet"): the status,
// the excuse, a note and removing the mark. Every change is written at once; the note is written
// when submitted, on "Fet" and when the sheet closes in any other way. It follows the live data.
class AttendanceMarkSheet : public QDialog {
    Q_OBJECT
public:
    AttendanceMarkSheet(AppScope& scope, qint64 groupId, const QString& day, const Student& student,
                        qint64 session, bool twoSessions, SnackMessenger* messenger,
                        QWidget* parent = nullptr);
    ~AttendanceMarkSheet() override;

    // The mark shown now (none while unmarked or not loaded).
    std::optional<AttendanceRecord> currentRow() const;
    // The removed row (with the note as typed) once "Treu la marca" succeeded.
    const std::optional<AttendanceRecord>& removedRow() const { return m_removed; }
    QString dayLine() const;
    QString errorText() const;
    QString justifiedTitle() const;
    QLineEdit* noteField() const { return m_note; }
    QAbstractButton* segment(AttendanceStatus status) const { return m_segments[int(status)]; }
    SwitchToggle* justifiedSwitch() const { return m_switch; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* doneButton() const { return m_done; }
    bool segmentsShowIcons() const;

    void done(int result) override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void syncNote(const std::optional<AttendanceRecord>& row);
    void setError(std::optional<QString> text);
    void placeOnWindow();
    // Puts the focus on the current mark once the day's marks are known.
    void focusCurrentMark();
    // Awaits one write; false (and the error line) when it failed.
    QCoro::Task<bool> run(std::function<void(Db&)> write);
    QCoro::Task<void> setStatus(AttendanceStatus status);
    QCoro::Task<void> setJustified(bool justified);
    QCoro::Task<bool> saveNote();
    QCoro::Task<void> submitNote();
    QCoro::Task<void> finish();
    QCoro::Task<void> removeMark();
    void saveOnClose();
    void writeNote();

    QPointer<SnackMessenger> m_messenger;
    AppScope& m_scope;
    qint64 m_groupId;
    QString m_day;
    Student m_student;
    qint64 m_session;
    bool m_twoSessions;
    AppScope::Handle<AttendanceDayRecordsValue> m_records;
    std::optional<qint64> m_editedRecordId;
    QString m_savedNote;
    std::optional<QString> m_error;
    std::optional<AttendanceRecord> m_removed;
    bool m_closed = false;
    bool m_focusPending = false;
    QPointer<QWidget> m_placedFocus; // where the sheet put the focus last

    QWidget* m_content;
    QLabel* m_dayLine;
    std::array<QAbstractButton*, 3> m_segments{};
    QWidget* m_segmentRow;
    QLabel* m_switchTitle;
    QLabel* m_switchSubtitle;
    SwitchToggle* m_switch;
    QLineEdit* m_note;
    QLabel* m_counter;
    QLabel* m_noteHelp;
    QLabel* m_errorLine;
    QPushButton* m_remove;
    QPushButton* m_done;
};

// Opens the sheet over `context`'s window; completes with the removed row when the teacher took
// the mark away, with none otherwise.
QCoro::Task<std::optional<AttendanceRecord>> showAttendanceMarkSheet(QWidget* context, AppScope& scope,
                                                                     QString day, qint64 groupId,
                                                                     qint64 session, bool twoSessions,
                                                                     Student student);

} // namespace brevalo
