#pragma once

// The rubric library ("/rubrics"): every rubric as a card with its counts, and the start of a new
// rubric, blank or from a built-in template.

#include "data/repositories/rubric_queries.h"
#include "features/rubrics/rubric_editor_parts.h"
#include "features/rubrics/rubrics_values.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>

#include <optional>

namespace brevalo {

class AppScope;
class AsyncValueView;

// One rubric of the library ("rubric-card-<id>"): badge, name, counts and uses; `activated`
// (Enter, Space or a click) opens its editor.
class RubricCard : public ClickableCard {
    Q_OBJECT
public:
    explicit RubricCard(RubricSummary summary, QWidget* parent = nullptr);

    const RubricSummary& summary() const { return m_summary; }
    // "1 criteri · 3 nivells"
    QString countsLine() const;
    QString usesLine() const;
    QColor usesColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RubricSummary m_summary;
};

// The cards: one column below 840 pixels, else a grid of cards at most 520 wide.
class RubricCardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int gridFromWidth = 840;
    static constexpr int maxCardWidth = 520;
    static constexpr int gridCardHeight = 104;

    explicit RubricCardGrid(QWidget* parent = nullptr);
    void addCard(RubricCard* card);
    QList<RubricCard*> cards() const { return m_cards; }
    // Columns at this width.
    int columnsFor(int width) const;
    int columns() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the cards for `width` (when `apply`) and answers the height they take.
    int place(int width, bool apply) const;

    QList<RubricCard*> m_cards;
};

// What the new-rubric sheet answers: a blank rubric, or a template with the level count shown
// when it was tapped.
struct NewRubricChoice {
    std::optional<RubricTemplateKind> templateKind; // none: blank
    int levelCount = 4;
};

// Opens the new-rubric sheet ("new-rubric-sheet"; tiles "new-rubric-blank" and
// "new-rubric-template-<n>"); none when dismissed.
QCoro::Task<std::optional<NewRubricChoice>> showNewRubricSheet(QWidget* context, AppScope& scope);

class RubricsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit RubricsScreen(AppScope& scope, QWidget* parent = nullptr);

    AsyncValueView* body() const { return m_body; }
    RubricCardGrid* grid() const;
    RubricCard* card(qint64 rubricId) const;
    // The floating button's flow.
    QCoro::Task<void> newRubric();

private:
    void subscribe();
    void refresh();
    QWidget* buildLibrary(const QList<RubricSummary>& summaries);

    AppScope& m_scope;
    AsyncValueView* m_body;
    AppScope::Handle<RubricSummariesValue> m_summaries;
};

} // namespace brevalo
