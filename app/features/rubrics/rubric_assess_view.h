#pragma once

#include "data/repositories/rubrics_repository.h"
#include "data/tables/tables.h"
#include "domain/grading.h"
#include "domain/rubric_rules.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace brevalo {

class AppScope;
class RubricAssessBottomBar;
class RubricAssessHeader;
class RubricBlockedInfo;
class RubricCriterionCard;
class RubricLevelButton;

// Everything the assessment of one student shows, as the loader hands it over.
struct RubricAssessData {
    qint64 groupId = 0;
    Activity activity;
    RubricDetail detail;
    Student student;
    QMap<qint64, qint64> choices; // criterion id -> level id
    std::optional<Grade> grade;
    GradeScale scale = GradeScale::catalan;
    StudentNeighbours neighbours;
};

// What the page works out from its data at every change.
struct RubricAssessFigures {
    GradeStatus status = GradeStatus::normal;
    bool blocked = false;
    RubricResult result;              // over the rubric's own criteria and levels only
    std::optional<double> shownScore; // after the special mark: exempt none, not submitted 0
    bool weightsDiffer = false;
};
RubricAssessFigures rubricAssessFigures(const RubricAssessData& data);

// "Pes 2 · 50 %" for a criterion, when the rubric's weights differ.
std::optional<QString> criterionWeightLine(const RubricDetail& detail, const RubricCriterion& criterion,
                                           bool weightsDiffer);

// The assessment page's body: the header band, the criteria list and the bottom bar. A change of
// the data updates it in place, so the scroll position and the keyboard focus stay.
class RubricAssessView : public QWidget {
    Q_OBJECT
public:
    RubricAssessView(AppScope& scope, const RubricAssessData& data, QWidget* parent = nullptr);

    void setData(const RubricAssessData& data);
    const RubricAssessData& data() const { return m_data; }

    RubricAssessHeader* header() const { return m_header; }
    RubricAssessBottomBar* bottomBar() const { return m_bottomBar; }
    RubricCriterionCard* card(qint64 criterionId) const;
    QScrollArea* scrollArea() const { return m_scroll; }
    bool showsBlockedInfo() const;

    QCoro::Task<void> choose(int index, RubricLevel level);
    QCoro::Task<void> toggleStatus(GradeStatus status);
    QCoro::Task<void> clear();
    void goToStudent(qint64 studentId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCards();
    void refresh();
    void moveFocus(RubricLevelButton* from, int key);
    void scrollToCard(qint64 criterionId);
    void scrollToCardWhenFree(qint64 criterionId);

    AppScope& m_scope;
    RubricAssessData m_data;
    RubricAssessHeader* m_header;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_list;
    QLabel* m_hint;
    RubricBlockedInfo* m_blocked;
    RubricAssessBottomBar* m_bottomBar;
    QList<RubricCriterionCard*> m_cards;
    QHash<qint64, QPointer<RubricCriterionCard>> m_cardByCriterion;
    // The list's move to the next criterion, while it runs.
    QPointer<QVariantAnimation> m_scrolling;
    // The move waiting for the pointer to be done with the level it pressed, and that press.
    QTimer m_scrollWait;
    qint64 m_scrollTo = 0;
    QPointer<QWidget> m_pressed;
    QElapsedTimer m_pressedAt;
};

} // namespace brevalo
