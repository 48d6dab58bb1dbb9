#pragma once

#include "data/repositories/formula_queries.h"
#include "ui/widgets/bottom_sheet.h"

#include <QCoroTask>

#include <optional>

namespace brevalo {

// Lists the formulas that can be copied ("copy-source-sheet", rows "copy-source-<index>") and
// closes with the chosen one.
class CopySourceSheet : public BottomSheet {
    Q_OBJECT
public:
    CopySourceSheet(QWidget* context, QList<FormulaSource> sources, qint64 groupId, std::optional<int> course,
                    bool termHasBlocks);

    const std::optional<FormulaSource>& chosen() const { return m_chosen; }

private:
    QList<FormulaSource> m_sources;
    std::optional<FormulaSource> m_chosen;
};

// The row's title: "Aquest grup" or the group's name, " · ", the term's name (with its school year
// when it is not `course`; the source's own year stands in when `course` is none).
QString copySourceTitle(const FormulaSource& source, qint64 groupId, std::optional<int> course);

// Opens the sheet over `context`'s window; none when it is dismissed.
QCoro::Task<std::optional<FormulaSource>> chooseCopySource(QWidget* context, QList<FormulaSource> sources,
                                                           qint64 groupId, std::optional<int> course,
                                                           bool termHasBlocks);

} // namespace brevalo
