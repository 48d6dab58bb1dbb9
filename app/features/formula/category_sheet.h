#pragma once

#include "base/live.h"
#include "data/repositories/formula_queries.h"
#include "domain/formula_rules.h"
#include "ui/widgets/bottom_sheet.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevalo {

class AppScope;
class InlineNote;
class KindOption;

// The starting weight of a new block: what is missing to 100 ("20" after 50 and 30), empty when
// nothing is.
QString newBlockWeightText(const QList<GradeCategory>& blocks);
// The grade of the worked example (2 net class points), when both numbers pass their checks.
std::optional<double> pointsExampleGrade(const QString& baseText, const QString& pointValueText);

// The bottom sheet that creates a block of the term's formula or edits one ("category-sheet"). Its
// name ("category-name"), weight ("category-weight"), kind ("category-kind-standard",
// "category-kind-daily"), base ("category-base") and point value ("category-point-value") are checked
// on "Desa" ("category-save"). A weight, base or point value the teacher did not retype is saved
// exactly as it was stored, and only the columns that changed are written.
class CategorySheet : public BottomSheet {
    Q_OBJECT
public:
    CategorySheet(QWidget* context, AppScope& scope, QList<GradeCategory> blocks, qint64 groupId,
                  qint64 termId, std::optional<GradeCategory> existing, int activityCount);

    bool saved() const { return m_saved; }

private:
    QList<GradeCategory> termBlocks() const;
    std::optional<GradeCategory> conflictingBlock() const;
    int activityCount() const;
    bool kindChangeBlocked() const;
    void chooseKind(CategoryKind kind);
    void refresh();
    bool checkFields();
    QCoro::Task<void> save();

    AppScope& m_scope;
    qint64 m_groupId;
    qint64 m_termId;
    QList<GradeCategory> m_givenBlocks;
    std::optional<GradeCategory> m_existing;
    int m_givenActivityCount;
    std::shared_ptr<Live<QList<GradeCategory>>> m_blocks;
    std::shared_ptr<Live<QMap<qint64, CategoryUsage>>> m_usage;

    CategoryKind m_kind = CategoryKind::standard;
    bool m_saving = false;
    bool m_saved = false;
    bool m_weightRetyped = false;
    bool m_baseRetyped = false;
    bool m_pointValueRetyped = false;

    QLineEdit* m_name;
    QLabel* m_nameError;
    QLineEdit* m_weight;
    QLabel* m_weightError;
    KindOption* m_standard;
    KindOption* m_daily;
    InlineNote* m_duplicate;
    QWidget* m_pointsBox;
    InlineNote* m_kindWarning;
    QLineEdit* m_base;
    QLabel* m_baseError;
    QLineEdit* m_pointValue;
    QLabel* m_pointValueError;
    InlineNote* m_example;
    QPushButton* m_save;
};

// Opens the sheet; true once the block was saved, none when the sheet was dismissed.
QCoro::Task<std::optional<bool>> showCategorySheet(QWidget* context, AppScope& scope,
                                                   QList<GradeCategory> blocks, qint64 groupId, qint64 termId,
                                                   std::optional<GradeCategory> existing = std::nullopt,
                                                   int activityCount = 0);

} // namespace brevalo
