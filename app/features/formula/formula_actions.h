#pragma once

#include "data/repositories/formula_queries.h"
#include "domain/formula_rules.h"
#include "ui/widgets/snack_bar.h"

#include <QCoroTask>

#include <functional>

class QWidget;

namespace brevalo {

class AppScope;

// The formula screen's writes that go beyond one block's fields. Each asks first where it has a
// question, says what it did in a snack with "Desfés", and after every wait goes on only while
// `context` (the screen) is still shown. Failures of apply, copy and preset reach the caller.

// Copies this term's blocks into the other terms of its school year that have none.
QCoro::Task<void> applyFormulaToOtherTerms(QWidget* context, AppScope& scope, qint64 groupId, qint64 termId);
// Lets the teacher choose another group's or term's formula and appends its blocks to this term.
QCoro::Task<void> copyFormulaFromOther(QWidget* context, AppScope& scope, bool termHasBlocks, qint64 groupId,
                                       qint64 termId);
// Creates the preset's blocks in an empty term; a term that got blocks meanwhile is left alone.
QCoro::Task<void> applyFormulaPreset(QWidget* context, AppScope& scope, qint64 groupId, FormulaPreset preset,
                                     qint64 termId);
// Asks with what the block holds and deletes it. True once deleted (also when the screen went
// away after the delete); false when cancelled, failed, or the screen went away before the question.
// `restored` is called once "Desfés" has brought the block back.
QCoro::Task<bool> deleteCategoryWithConfirm(QWidget* context, AppScope& scope, GradeCategory category,
                                            std::function<void()> restored = {});

// "Desfés" of created blocks: deletes those that still have no activity and says how many stayed.
SnackAction undoCreatedCategories(QWidget* context, AppScope& scope, QList<qint64> ids);

// The question's body for deleting a block that holds `usage`.
QString deleteCategoryBody(const CategoryUsage& usage);

// The ids of `blocks`, in order.
QList<qint64> blockIdsOf(const QList<GradeCategory>& blocks);

} // namespace brevalo
