#pragma once

// What the rubric editor does around a rubric that activities use: the one path of every change
// that can alter grades or lose assessments, the dialogs that list the uses, and a copy's name.

#include "data/repositories/rubric_changes.h"
#include "data/repositories/rubric_queries.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace brevalo {

class AppLocalizations;
class AppScope;

enum class RubricChangeChoice { everywhere, copy };
enum class RubricChangeResult { none, applied, copied };

// "Group · term", or "Group (arxivat) · term" for an archived group.
QString rubricUseSubtitle(const RubricUse& use);

// One compact row per use ("rubric-use-<activity id>"): the activity, its group and term, and the
// further line when `furtherLine` gives one. With `onTap` the rows are buttons with a chevron.
class RubricUsesList : public QWidget {
    Q_OBJECT
public:
    RubricUsesList(const QList<RubricUse>& uses,
                   std::function<std::optional<QString>(const RubricUse&)> furtherLine,
                   std::function<void(const RubricUse&)> onTap, QWidget* parent = nullptr);
};

// Measures the change; when grades would change or assessments be lost, asks whether to change
// the rubric everywhere or make a copy with the change; a plain deletion asks a plain confirmation.
// `page` is the editor: after each wait the flow goes on only while it is still shown.
QCoro::Task<RubricChangeResult> saveRubricChange(QWidget* page, AppScope& scope, RubricChange change,
                                                 RubricDetail detail, QString title);

// "rubric-change-dialog" with "rubric-change-cancel", "rubric-change-copy" and
// "rubric-change-everywhere"; none when it closes without a choice.
QCoro::Task<std::optional<RubricChangeChoice>>
showRubricChangeDialog(QWidget* context, RubricChange change, RubricChangeImpact impact, QString title);
// "rubric-uses-dialog": tapping a use opens its grade entry.
QCoro::Task<void> showRubricUsesDialog(QWidget* context, QList<RubricUse> uses);
// "rubric-delete-blocked-dialog": tapping a use opens its form, where another rubric can be chosen.
QCoro::Task<void> showRubricDeleteBlockedDialog(QWidget* context, QList<RubricUse> uses);

// "<name> (còpia)", fitted to the name limit and numbered until no rubric has it.
QString rubricCopyName(const AppLocalizations& l10n, const QString& name,
                       const QList<QString>& existingNames);
QCoro::Task<QString> rubricCopyName(const AppLocalizations& l10n, RubricsQueries queries, QString name);

} // namespace brevalo
