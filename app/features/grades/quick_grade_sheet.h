#pragma once

#include "data/repositories/grade_actions.h"
#include "state/shared_values.h"
#include "ui/widgets/bottom_sheet.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QGridLayout;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace brevalo {

class ElidedLabel;
class SnackMessenger;

// The last mark saved from the sheet, for its undo.
struct QuickLastSave {
    qint64 studentId = 0;
    std::optional<Grade> previous;
    QString label;
    bool operator==(const QuickLastSave&) const = default;
};

// Marks one numeric activity student after student ("quick-grade-sheet"): a keypad of whole marks
// with "+0,5", NP, Exempt and Esborra, and a field for any other mark. Each save moves on; the last
// one can be undone. After the last student it closes with `finished` set.
class QuickGradeSheet : public BottomSheet {
    Q_OBJECT
public:
    QuickGradeSheet(AppScope& scope, const Activity& activity, qint64 groupId, qint64 startStudentId,
                    const QList<Student>& students, qint64 termId, QWidget* context);
    ~QuickGradeSheet() override;

    qint64 currentStudentId() const { return m_current; }
    bool halfOn() const { return m_half; }
    bool isFinished() const { return m_finished; }
    const std::optional<QuickLastSave>& lastSave() const { return m_lastSave; }
    QString errorText() const;
    QString currentGradeText() const;
    QLineEdit* field() const { return m_field; }
    QList<QPushButton*> keys() const { return m_keys; }
    QPushButton* halfToggle() const { return m_halfButton; }
    int keypadColumns() const { return m_keypadColumns; }
    // Saves asked for that have not answered yet.
    bool isSaving() const { return m_pending > 0; }

    void goTo(qint64 studentId);
    QCoro::Task<void> save(GradeInput input);
    QCoro::Task<void> saveTyped();
    QCoro::Task<void> undo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;
    int contentHeightForWidth(int width) const override;

private:
    void build();
    void refresh();
    void advance();
    void finish();
    std::optional<Grade> storedGrade() const;
    const Student* student(qint64 id) const;
    void setError(std::optional<QString> text);
    // Starts the save of a press of `button`, unless it is the second press of a double tap: the
    // same button again within the double-click interval while the first press's save runs.
    void pressed(QObject* button, const std::function<QCoro::Task<void>()>& start);

    AppScope& m_scope;
    GradeActions m_actions;
    Activity m_activity;
    qint64 m_groupId;
    QList<Student> m_students;
    QList<qint64> m_order;
    qint64 m_current;
    bool m_half = false;
    int m_pending = 0;
    quint64 m_saveSerial = 0;           // of the last save asked for
    QSet<quint64> m_runningSaves;       // those not answered yet
    QPointer<QObject> m_lastPressed;    // by the pointer
    QPointer<QObject> m_pointerPressed; // the button the pointer is pressing
    quint64 m_lastPressSave = 0;
    qint64 m_lastPressAt = 0;
    QElapsedTimer m_pressClock;
    bool m_finishing = false;
    bool m_closed = false;
    bool m_finished = false;
    std::optional<QString> m_error;
    std::optional<QuickLastSave> m_lastSave;
    AppScope::Handle<GroupTermResultsValue> m_results;
    int m_keypadColumns = 0;

    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_currentGrade = nullptr;
    QWidget* m_avatarHost = nullptr;
    QList<QPushButton*> m_keys;
    QList<int> m_keyValues;
    QPushButton* m_halfButton = nullptr;
    QPushButton* m_np = nullptr;
    QPushButton* m_exempt = nullptr;
    QPushButton* m_clear = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_saveNext = nullptr;
    QBoxLayout* m_fieldRow = nullptr;
    QWidget* m_savedRow = nullptr;
    QLabel* m_savedText = nullptr;
};

// Opens the sheet over `context` and waits for it to close. After the last student, the caller
// hears "Ja has arribat a l'últim alumne", with undo of the last save when there was one.
// Writes back the grade a save replaced; for the "Desfés" of the sheet's caller.
QCoro::Task<void> restoreGrade(GradeActions actions, qint64 activityId, std::optional<Grade> previous,
                               qint64 studentId);

QCoro::Task<void> showQuickGradeSheet(QWidget* context, AppScope& scope, Activity activity, qint64 groupId,
                                      qint64 startStudentId, QList<Student> students, qint64 termId);

} // namespace brevalo
