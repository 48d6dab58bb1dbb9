#pragma once

#include "data/curriculum/curriculum_catalog.h"
#include "data/documents/handover_notes.h"
#include "data/tables/tables.h"
#include "state/app_scope.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace brevalo {

class AppLocalizations;
class AsyncValueView;
class HandoverNoteEdit;
class HandoverTitle;
class SnackMessenger;

// Pushes the handover page of the group (for `course`, or a school year the page picks) as a page
// without a route; completes when the page is closed.
QCoro::Task<void> openHandoverReport(QWidget* context, qint64 groupId,
                                     std::optional<int> course = std::nullopt);

// The stored notes of a group and school year. Unlike readHandoverNotes, a stored document that is
// not well formed fails instead of reading as empty notes, so that no save replaces it.
HandoverNotes readHandoverNotesStrict(Db& db, const ClassGroup& group, int schoolYear);

// The notes for the teacher who takes the group next school year, one school year at a time: a
// text about the group and a line per student. They save by themselves a while after the last
// keystroke, before another school year is shown, before the PDF and when the page goes.
class HandoverScreen : public PageScaffold {
    Q_OBJECT
public:
    using Reader = std::function<QFuture<HandoverNotes>(const ClassGroup& group, int schoolYear)>;
    using Writer = std::function<QFuture<void>(const ClassGroup& group, int schoolYear,
                                               const HandoverNotes& notes, const QList<Student>& students)>;
    struct Options {
        Reader read;  // readHandoverNotesStrict on the scope's database by default
        Writer write; // writeHandoverNotes on the scope's database by default
    };
    static constexpr int kSaveDelayMs = 800;

    HandoverScreen(AppScope& scope, qint64 groupId, std::optional<int> course = std::nullopt,
                   Options options = {}, QWidget* parent = nullptr);
    ~HandoverScreen() override;

    // Stores what is pending; true when nothing was pending or it was stored.
    QCoro::Task<bool> save();
    // Saves, then shows the PDF of the shown school year in the report preview.
    QCoro::Task<void> generate();
    // Saves what was typed, then shows another school year.
    QCoro::Task<void> changeCourse(int schoolYear);

    std::optional<int> course() const { return m_course; }
    std::optional<int> loadedCourse() const { return m_loadedCourse; }
    // The school year whose notes could not be read; nothing is saved for it.
    std::optional<int> failedCourse() const { return m_failedCourse; }
    bool saveFailed() const { return m_saveFailed; }
    bool dirty() const { return m_dirty; }
    const QTimer& saveTimer() const { return m_saveTimer; }
    // The notes as the fields show them now.
    HandoverNotes notes() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Shown { none, loading, notFound, noStudents, studentsError, readFailure, form };

    void rebuild();
    template <class Make> void showState(Shown state, Make make);
    void showLoading();
    void showForm(CurriculumStage stage, const QList<int>& choices);
    void takeFieldsBack();
    static QString introFor(CurriculumStage stage);
    QWidget* buildCourse(const QList<int>& choices, QWidget* parent);
    QWidget* buildForm(CurriculumStage stage, const QList<int>& choices);
    QWidget* buildReadFailure(const QList<int>& choices);
    HandoverNoteEdit* controllerFor(const Student& student);
    QCoro::Task<void> load(ClassGroup group, int schoolYear);
    void onChanged();
    QCoro::Task<void> saveDetached();
    void setSaveFailed(bool failed);
    void takeMessenger();

    struct Watches;

    AppScope& m_scope;
    qint64 m_groupId;
    std::optional<int> m_passedCourse;
    Options m_options;
    QPointer<SnackMessenger> m_messenger;
    const AppLocalizations* m_l10n;

    std::optional<int> m_course;
    std::optional<int> m_loadedCourse;
    std::optional<int> m_loadingCourse;
    std::optional<int> m_failedCourse;
    std::exception_ptr m_readError;
    HandoverNotes m_stored;
    std::optional<ClassGroup> m_group;
    QList<Student> m_students;
    HandoverNoteEdit* m_groupNote;
    // Student id to the field of the student's line; kept while the page lives.
    QHash<qint64, HandoverNoteEdit*> m_controllers;
    QTimer m_saveTimer;
    bool m_dirty = false;
    bool m_saveFailed = false;

    std::unique_ptr<Watches> m_watches;
    HandoverTitle* m_title;
    // Holds the fields while no form shows them.
    QWidget* m_fieldHome;
    AsyncValueView* m_body;
    QWidget* m_bottomBar;
    QLabel* m_failureLine;
    QPushButton* m_generate;
    Shown m_shown = Shown::none;
    QStringList m_formKey;
    QPointer<QScrollArea> m_scroll;
    QPointer<QLabel> m_intro;
};

} // namespace brevalo
