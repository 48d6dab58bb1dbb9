#pragma once

// The cards of a student's page: who the student is, the term and course grades, the grades by
// block and activity, competencies, attendance and class points. Each shows one student's data of
// one term as the term results computed it.

#include "data/repositories/term_results.h"
#include "features/reports/report_values.h"
#include "state/app_scope.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace brevalo {

// The group's computed term and the student the page shows; the student must have term data.
struct StudentSectionInput {
    std::shared_ptr<const GroupTermResults> results;
    qint64 studentId = 0;

    const GroupTermResults& r() const { return *results; }
    const StudentTermData& data() const { return results->byStudent.at(studentId); }
};

// A card whose content is made again for each new input. What the card itself keeps (what is
// expanded) and the keyboard focus inside it survive the rebuild.
class StudentSection : public QWidget {
    Q_OBJECT
public:
    void setInput(StudentSectionInput input);
    const StudentSectionInput& input() const { return m_input; }

Q_SIGNALS:
    // New content is in place (its controls have joined the end of the window's tab chain).
    void rebuilt();

protected:
    explicit StudentSection(QWidget* parent);
    // The card's frame holds `holder`, into which the content goes.
    void setFrame(QWidget* frame, QWidget* holder);
    // Makes the content for the current input.
    virtual QWidget* build() = 0;
    // Whether the content would come out the same for `next` (then nothing is rebuilt).
    virtual bool sameContent(const StudentSectionInput& next) const;
    void rebuild();

    const GroupTermResults& results() const { return m_input.r(); }
    const StudentTermData& data() const { return m_input.data(); }

private:
    StudentSectionInput m_input;
    QVBoxLayout* m_holderLayout = nullptr;
    QPointer<QWidget> m_content;
};

// The student's avatar, name, group and private notes (a plain card).
class StudentHeaderCard : public StudentSection {
    Q_OBJECT
public:
    StudentHeaderCard(AppScope& scope, QWidget* parent = nullptr);

protected:
    QWidget* build() override;
    bool sameContent(const StudentSectionInput& next) const override;

private:
    AppScope& m_scope;
};

// The term grade and the course grade (a plain card). The course grade takes the stored finals of
// the other terms of the school year and this term's live one.
class TermGradeCard : public StudentSection {
    Q_OBJECT
public:
    TermGradeCard(AppScope& scope, QWidget* parent = nullptr);

    // Side by side from this width inside the card, else one above the other.
    static constexpr int kSideBySideWidth = 380;

protected:
    QWidget* build() override;
    bool sameContent(const StudentSectionInput& next) const override;

private:
    void followFinals();

    AppScope& m_scope;
    AppScope::Handle<GroupTermFinalsValue> m_finals;
    GroupTermFinalsValue::Key m_finalsKey{0, 0};
    std::optional<double> m_shownCourse;
};

// "Notes per blocs": one collapsible row per block with its activities; an activity opens its
// grading (the rubric assessment of this student, or the activity's grade entry).
class BlocksCard : public StudentSection {
    Q_OBJECT
public:
    explicit BlocksCard(QWidget* parent = nullptr);
    const QSet<qint64>& expandedBlocks() const { return m_expanded; }

protected:
    QWidget* build() override;

private:
    QWidget* blockTile(const GradeCategory& block, QWidget* parent);
    QWidget* activityTile(const Activity& activity, QWidget* parent);
    void openActivity(const Activity& activity);

    QSet<qint64> m_expanded; // block ids
};

// "Competències": the group's competencies with their criteria, then the student's personal ones.
class CompetenciesCard : public StudentSection {
    Q_OBJECT
public:
    explicit CompetenciesCard(QWidget* parent = nullptr);

protected:
    QWidget* build() override;
    bool sameContent(const StudentSectionInput& next) const override;

private:
    QSet<qint64> m_expanded; // competency ids
};

// "Assistència": the term's figures and its absences and lates, from the student's own records.
class AttendanceCard : public StudentSection {
    Q_OBJECT
public:
    AttendanceCard(AppScope& scope, QWidget* parent = nullptr);
    bool expanded() const { return m_expanded; }

protected:
    QWidget* build() override;

private:
    QWidget* incidentTile(const AttendanceRecord& record, bool twoLists, QWidget* parent);

    AppScope& m_scope;
    AppScope::Handle<StudentAttendanceRecordsValue> m_records;
    bool m_expanded = false;
};

// "Punts de classe": the term's totals and its points, each of which can be deleted (with undo).
class PointsCard : public StudentSection {
    Q_OBJECT
public:
    PointsCard(AppScope& scope, QWidget* parent = nullptr);
    bool expanded() const { return m_expanded; }

    // Deletes the event and offers to put it back.
    QCoro::Task<void> deletePoint(PointEvent event);

protected:
    QWidget* build() override;

private:
    QWidget* pointTile(const PointEvent& event, QWidget* parent);

    AppScope& m_scope;
    AppScope::Handle<StudentPointEventsValue> m_events;
    bool m_expanded = false;
};

} // namespace brevalo
