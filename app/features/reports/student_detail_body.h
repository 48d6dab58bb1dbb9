#pragma once

#include "features/reports/widgets/report_comment_field.h"
#include "features/reports/widgets/student_sections.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace brevalo {

class ReportSectionCard;

// The cards of a student's page for one term, in one scrolling list, or in two columns when the
// body is wide enough. The cards stay while the data changes, so what they keep (what is expanded,
// the comment being typed) survives every new result.
class StudentDetailBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnsWidth = 840;

    StudentDetailBody(AppScope& scope, QWidget* parent = nullptr);

    // The student must have data in the results.
    void setInput(std::shared_ptr<const GroupTermResults> results, qint64 studentId);
    // The comment field follows the term as soon as the page does, before its results arrive.
    void setCommentPair(qint64 studentId, qint64 termId);

    // None until the first results have come.
    ReportCommentField* commentField() const { return m_comment; }
    bool twoColumns() const { return m_twoColumns; }
    // The cards in the order shown, column by column.
    QList<QWidget*> shownCards() const;
    // The control that the keyboard reaches after the last one of the cards.
    void setFocusAfter(QWidget* widget) { m_focusAfter = widget; }
    // Puts the cards' controls in the tab chain in the order they are shown.
    void fixTabOrder();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool force);
    void showEvolution(const QList<EvolutionPoint>& points);

    AppScope& m_scope;
    StudentHeaderCard* m_header;
    TermGradeCard* m_termGrade;
    BlocksCard* m_blocks;
    CompetenciesCard* m_competencies;
    AttendanceCard* m_attendance;
    PointsCard* m_points;
    ReportSectionCard* m_evolution;
    QVBoxLayout* m_evolutionLayout;
    QPointer<QWidget> m_chart;
    QPointer<QWidget> m_focusAfter;
    QList<EvolutionPoint> m_evolutionPoints;
    QPointer<ReportSectionCard> m_commentCard;
    QPointer<ReportCommentField> m_comment;
    QWidget* m_left;
    QWidget* m_right;
    QVBoxLayout* m_leftLayout;
    QVBoxLayout* m_rightLayout;
    bool m_showCompetencies = false;
    bool m_showEvolution = false;
    bool m_twoColumns = false;
    bool m_arranged = false;
};

} // namespace brevalo
