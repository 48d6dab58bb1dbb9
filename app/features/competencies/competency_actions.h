#pragma once

// The confirmed deletes of competencies and criteria, each asking first and offering what can be
// undone, and the undo of a bulk add.

#include "data/tables/tables.h"
#include "ui/widgets/snack_bar.h"

#include <QCoroTask>
#include <QList>

class QWidget;

namespace brevalo {

class AppScope;

// Asks with the activities and criteria it takes along, deletes, and offers "Desfés".
QCoro::Task<void> deleteCompetencyWithConfirm(QWidget* context, AppScope& scope, Competency competency);
// A personal competency: asks with the activities whose support-plan box ticks it.
QCoro::Task<void> deletePersonalCompetencyWithConfirm(QWidget* context, AppScope& scope,
                                                      Competency competency);
// No undo. A failed delete goes to the app's handler of uncaught failures.
QCoro::Task<void> deleteCriterionWithConfirm(QWidget* context, AppScope& scope,
                                             EvaluationCriterion criterion);
// "Desfés" of a bulk add: deletes the added competencies that nothing links meanwhile.
SnackAction undoAddedCompetencies(QWidget* context, AppScope& scope, QList<qint64> ids);

} // namespace brevalo
