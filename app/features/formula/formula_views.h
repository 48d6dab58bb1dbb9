#pragma once

#include "base/live.h"
#include "data/tables/tables.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace brevalo {

class AppScope;
class ElidedLabel;
class TermSelectorButton;

// "Fórmula del trimestre", "Competències"...: the page's title on one line and, in small text below,
// the group's name, its subject when not blank and `extra`, joined by " · " ("formula-title",
// "formula-title-text", "formula-title-subtitle").
class FormulaAppBarTitle : public QWidget {
    Q_OBJECT
public:
    FormulaAppBarTitle(AppScope& scope, const QString& title, qint64 groupId,
                       std::optional<QString> extra = std::nullopt, QWidget* parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;

private:
    void follow();

    std::shared_ptr<Live<std::optional<ClassGroup>>> m_group;
    std::optional<QString> m_extra;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
};

// The subtitle's parts: the name, the subject when not blank, the extra text.
QString formulaSubtitle(const std::optional<ClassGroup>& group, const std::optional<QString>& extra);

// The term selector of a group's pages, following the term the group shows and choosing another.
TermSelectorButton* groupTermSelector(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);

} // namespace brevalo
