/*
 * Draws the rubric library as painted cards in a grid that does its own layout, and runs the flow
 * that makes a new rubric. RubricsScreen watches one live list of summaries; a change goes through
 * refresh() to buildLibrary(), which makes new cards, so a card keeps its own copy of a summary
 * and is never updated in place. The floating button starts newRubric(), which waits for the
 * sheet's answer, then opens the blank editor or writes the chosen template in one transaction and
 * opens the result. Widgets can be destroyed during a wait, so a QPointer is tested before they
 * are used again.
 */
#include "features/rubrics/rubric_library.h"

#include "data/app_database.h"
#include "domain/rubric_templates.h"
#include "features/rubrics/rubric_editor_parts.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/symbols.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brevalo {

// ---- RubricCard -----------------------------------------------------------------------------------

RubricCard::RubricCard(RubricSummary summary, QWidget* parent)
    : ClickableCard(parent), m_summary(std::move(summary)) {
    // RubricsScreen::card() looks cards up by this object name, so the two formats must stay the
    // same.
    setObjectName(QStringLiteral("rubric-card-%1").arg(m_summary.rubric.id));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_summary.rubric.name);
    // The card's texts are painted, not child labels, so assistive tools get them from here. The
    // summary doesn't change after construction, so setting them once is enough.
    setAccessibleDescription(countsLine() + QStringLiteral(". ") + usesLine());
}

QString RubricCard::countsLine() const {
    const AppLocalizations& l10n = catalan();
    return l10n.rubricsCriteriaCount(m_summary.criterionCount) + QStringLiteral(" · ") +
           l10n.rubricsLevelsCount(m_summary.levelCount);
}

QString RubricCard::usesLine() const {
    return catalan().rubricsUsesCount(m_summary.useCount);
}

QColor RubricCard::usesColor() const {
    const ColorScheme& s = currentTheme().scheme;
    return m_summary.useCount > 0 ? s.primary : s.onSurfaceVariant;
}

QSize RubricCard::sizeHint() const {
    const TextStyles& t = currentTheme().text;
    // paintEvent() needs the three line heights plus 4, so the 8 and 28 leave 32 pixels free
    // around the text. 88 is the floor for small fonts. The one-column list uses this height; the
    // grid uses the fixed gridCardHeight.
    const int lines = QFontMetrics(t.titleMedium).height() + 2 * QFontMetrics(t.bodyMedium).height() + 8;
    return QSize(320, std::max(88, lines + 28));
}

void RubricCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = theme.shapes.cardRadius;
    // The half-pixel inset centres the 1 pixel outline on whole pixels, so it stays sharp and
    // isn't cut in half at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainerLow);
    p.drawRoundedRect(box, radius, radius);
    // Painted before the badge and the texts so that it lies under them; keyboard focus shows the
    // same layer as the pointer.
    if (underMouse() || hasFocus())
        paintHoverLayer(p, box, radius);

    // Badge, texts, chevron.
    const int pad = 16;
    const QRectF badge(pad, (height() - 40) / 2.0, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(s.primaryContainer);
    p.drawEllipse(badge);
    paintSymbol(&p, QStringLiteral("grading"), badge.adjusted(9, 9, -9, -9), s.onPrimaryContainer);
    const QRectF chevron(width() - pad - 24, (height() - 24) / 2.0, 24, 24);
    paintSymbol(&p, QStringLiteral("chevron_right"), chevron, s.onSurfaceVariant);

    const double left = badge.right() + 16;
    // The text gets what lies between badge and chevron. A card 320 wide has its badge from 16 to
    // 56, text from 72 and the chevron at 280, which leaves 280 - 8 - 72 = 200. A very narrow card
    // gives 0, not a negative width.
    const double textWidth = std::max(0.0, chevron.left() - 8 - left);
    const QFontMetrics title(theme.text.titleMedium);
    const QFontMetrics body(theme.text.bodyMedium);
    const int total = title.height() + 2 + 2 * body.height() + 2;
    double y = (height() - total) / 2.0;
    // Draws one elided line at y and moves y past it, so the calls must come from top to bottom.
    // `total` adds up the same heights and the two gaps of 2, and has to change with them for the
    // block to stay centred.
    const auto line = [&](const QString& text, const QFont& font, const QColor& color, int h) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(left, y, textWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text, Qt::ElideRight, int(textWidth)));
        y += h;
    };
    line(m_summary.rubric.name, theme.text.titleMedium, s.onSurface, title.height());
    y += 2;
    line(countsLine(), theme.text.bodyMedium, s.onSurfaceVariant, body.height());
    y += 2;
    line(usesLine(), theme.text.bodyMedium, usesColor(), body.height());
}

// ---- RubricCardGrid -------------------------------------------------------------------------------

RubricCardGrid::RubricCardGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rubrics-grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The grid becomes the card's parent and so its owner. There is no QLayout: the card is placed at
// the next resizeEvent(), and updateGeometry() only announces that the wanted size changed.
// buildLibrary() therefore adds the cards before the grid goes into its scroll area.
void RubricCardGrid::addCard(RubricCard* card) {
    card->setParent(this);
    m_cards.append(card);
    updateGeometry();
}

int RubricCardGrid::columnsFor(int width) const {
    if (width < gridFromWidth)
        return 1;
    const int inner = width - 48;
    // Rounding up keeps a card from growing past maxCardWidth, and the 12 on both sides of the
    // division allows for n cards having only n - 1 gaps. Width 1100 gives 1064 / 532 = 2 columns
    // of exactly 520; width 1101 rounds up to 3 columns of 343.
    return std::max(1, int(std::ceil(double(inner + 12) / double(maxCardWidth + 12))));
}

// One routine both measures and places, so heightForWidth() and resizeEvent() can't disagree.
// Without `apply` no card is touched, which lets the size queries ask about widths the grid
// doesn't have.
int RubricCardGrid::place(int width, bool apply) const {
    const int columns = columnsFor(width);
    if (width >= gridFromWidth) {
        // The 48 is a margin of 24 on each side. The division rounds down, so up to columns - 1
        // pixels stay free at the right.
        const int cardWidth = (width - 48 - 12 * (columns - 1)) / columns;
        int y = 8;
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            y = 8 + row * (gridCardHeight + 12);
            if (apply)
                m_cards[i]->setGeometry(24 + column * (cardWidth + 12), y, cardWidth, gridCardHeight);
        }
        // Rounds up to whole rows: 5 cards in 2 columns give (5 + 1) / 2 = 3 rows and a height of
        // 8 + 312 + 24 + 96 = 440. With no cards there are 0 rows, max() keeps the gaps from
        // counting as -12, and the height is 104.
        const int rows = (int(m_cards.size()) + columns - 1) / columns;
        return 8 + rows * gridCardHeight + std::max(0, rows - 1) * 12 + 96;
    }
    const QMargins m = rubricsPagePadding(width, 8, 96);
    int y = m.top();
    for (int i = 0; i < m_cards.size(); ++i) {
        // In one column each card takes the height its fonts ask for, and the gap of 8 is left out
        // after the last one. A grid narrower than its margins gives cards of width 0.
        const int h = m_cards[i]->sizeHint().height();
        if (apply)
            m_cards[i]->setGeometry(m.left(), y, std::max(0, width - m.left() - m.right()), h);
        y += h + (i + 1 < m_cards.size() ? 8 : 0);
    }
    return y + m.bottom();
}

int RubricCardGrid::heightForWidth(int width) const {
    return place(width, false);
}

QSize RubricCardGrid::sizeHint() const {
    // 400 is below gridFromWidth, so this hint describes the one-column list; other widths are
    // answered by heightForWidth().
    return QSize(400, place(400, false));
}

void RubricCardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(width(), true);
}

// ---- The new-rubric sheet -------------------------------------------------------------------------

namespace {

QString templateSymbol(RubricTemplateKind kind) {
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. Until it has a case, such a kind gets the general symbol after the switch.
    switch (kind) {
    case RubricTemplateKind::oral:
        return QStringLiteral("record_voice_over");
    case RubricTemplateKind::writing:
        return QStringLiteral("edit_note");
    case RubricTemplateKind::groupWork:
        return QStringLiteral("groups");
    case RubricTemplateKind::project:
        return QStringLiteral("lightbulb");
    case RubricTemplateKind::problemSolving:
        return QStringLiteral("calculate");
    }
    return QStringLiteral("grading");
}

QString criteriaNames(const RubricTemplate& t) {
    QStringList names;
    for (const RubricCriterionDraft& c : t.criteria)
        names.append(c.name);
    return names.join(QStringLiteral(" · "));
}

} // namespace

QCoro::Task<std::optional<NewRubricChoice>> showNewRubricSheet(QWidget* context, AppScope& scope) {
    const AppLocalizations& l10n = AppLocalizations::of(context);
    BottomSheet::Options options;
    options.maxWidth = RubricsContentWidth::maxContentWidth;
    // Held by a QPointer because the sheet may be destroyed while it is open.
    QPointer<BottomSheet> sheet = new BottomSheet(context, options);
    sheet->setObjectName(QStringLiteral("new-rubric-sheet"));

    RubricScroll scroll = rubricScroll(sheet->panel(), QMargins(0, 0, 0, 16));
    QWidget* content = scroll.scroll->widget();
    QVBoxLayout* column = scroll.column;

    QLabel* title = textLabel(QStringLiteral("Nova rúbrica"), {.style = &TextStyles::titleLarge}, content,
                              QStringLiteral("new-rubric-sheet-title"));
    title->setContentsMargins(24, 4, 24, 12);
    column->addWidget(title);
    auto* picker = new RubricLevelCountPicker(scope, content);
    picker->setContentsMargins(24, 0, 24, 12);
    column->addWidget(picker);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    followTheme(divider, [](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, currentTheme().scheme.outlineVariant);
        w->setPalette(p);
    });
    column->addWidget(divider);

    // Shared by this coroutine and the tiles' handlers, so it doesn't depend on the sheet's life.
    // It stays empty unless a tile is chosen, which is how a dismissed sheet comes to answer none.
    auto choice = std::make_shared<std::optional<NewRubricChoice>>();
    QPointer<BottomSheet> dialog = sheet;
    AppScope* scopePtr = &scope;
    // Stores the answer before accept(), since closing the sheet lets the wait below go on and
    // read it. The level count is read from the scope at the tap, not when the sheet is built,
    // because the picker above can change it in between.
    const auto choose = [choice, dialog, scopePtr](std::optional<RubricTemplateKind> kind) {
        *choice = NewRubricChoice{kind, scopePtr->local<NewRubricLevelCount>().count};
        if (dialog)
            dialog->accept();
    };

    // The blank rubric and the templates are one list: Up and Down move through them.
    auto* choices = new QWidget(content);
    choices->setObjectName(QStringLiteral("new-rubric-choices"));
    QVBoxLayout* choicesColumn = arrowColumn(choices);
    choicesColumn->setSpacing(column->spacing());
    column->addWidget(choices);
    // From here both names stand for the inner list, so the heading and the template tiles join
    // the blank rubric's arrow column, not the sheet's outer one.
    content = choices;
    column = choicesColumn;
    auto* blank = new ListTile(l10n.rubricsBlank(), l10n.rubricsBlankSubtitle(), content);
    blank->setObjectName(QStringLiteral("new-rubric-blank"));
    blank->setLeading(symbolLabel(QStringLiteral("note_add"), &ColorScheme::onSurfaceVariant, 24, blank));
    blank->setClickable(true);
    QObject::connect(blank, &ListTile::clicked, blank, [choose] { choose(std::nullopt); });
    column->addWidget(blank);

    QLabel* header =
        sectionHeading(l10n.rubricsTemplatesHeader(), content, QStringLiteral("new-rubric-templates"));
    header->setContentsMargins(24, 16, 24, 4);
    column->addWidget(header);
    const QList<RubricTemplate>& templates = rubricTemplates();
    for (int i = 0; i < templates.size(); ++i) {
        const RubricTemplate& t = templates[i];
        auto* tile = new ListTile(t.name, criteriaNames(t), content);
        tile->setObjectName(QStringLiteral("new-rubric-template-%1").arg(i));
        tile->setLeading(symbolLabel(templateSymbol(t.kind), &ColorScheme::onSurfaceVariant, 24, tile));
        // The subtitle joins the names of all the template's criteria and can be wider than the
        // tile, so it has to wrap.
        if (auto* subtitle = tile->findChild<QLabel*>(QStringLiteral("tile-subtitle")))
            subtitle->setWordWrap(true);
        tile->setClickable(true);
        const RubricTemplateKind kind = t.kind;
        QObject::connect(tile, &ListTile::clicked, tile, [choose, kind] { choose(kind); });
        column->addWidget(tile);
    }
    sheet->contentLayout()->addWidget(scroll.scroll);
    // As tall as the content, within the sheet's share of the window (the handle takes the rest).
    const int room = int(context->window()->height() * 0.9) - 40;
    // In a window 800 high `room` is 720 - 40 = 680: content of 500 gets 500, content of 900 gets
    // 680 and scrolls. The floor of 160 wins even where `room` is smaller.
    scroll.scroll->setMinimumHeight(
        std::max(160, std::min(scroll.scroll->widget()->sizeHint().height(), room)));
    sheet->setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(blank));

    co_await openDialog(sheet);
    // After the wait only `choice` and the guarded pointer are used, as the sheet and its context
    // may be gone.
    if (dialog)
        dialog->deleteLater();
    co_return *choice;
}

// ---- RubricsScreen --------------------------------------------------------------------------------

RubricsScreen::RubricsScreen(AppScope& scope, QWidget* parent)
    : PageScaffold(QStringLiteral("Rúbriques"), false, parent), m_scope(scope) {
    setObjectName(QStringLiteral("rubrics-screen"));
    QPushButton* fab = setFloatingAction(QStringLiteral("add"), QStringLiteral("Nova rúbrica"),
                                         QStringLiteral("rubrics-new"));
    connect(fab, &QPushButton::clicked, this, [this] { runDetached(newRubric()); });
    m_body = new AsyncValueView(this);
    // A retry needs both steps: the first lets the old value go, the second watches afresh.
    m_body->setOnRetryAfresh(
        [this] {
            // Disconnected before the handle is let go: if the value lives on elsewhere, it could
            // still call refresh() here, and subscribing to it again would add a second
            // connection.
            if (m_summaries)
                disconnect(m_summaries.get(), nullptr, this, nullptr);
            m_summaries.reset();
        },
        [this] { subscribe(); });
    setBody(m_body);
    subscribe();
}

void RubricsScreen::subscribe() {
    m_summaries = m_scope.watch<RubricSummariesValue>(0);
    connect(m_summaries.get(), &LiveBase::changed, this, [this] { refresh(); });
    // Shows the state the value already has; the signal connected above reports only what changes
    // later.
    refresh();
}

RubricCardGrid* RubricsScreen::grid() const {
    // Null when there is no data view, and also for the empty state, which holds no grid. The grid
    // belongs to the shown view, so the pointer shouldn't be kept across a refresh().
    QWidget* shown = m_body->dataView();
    return shown != nullptr ? shown->findChild<RubricCardGrid*>() : nullptr;
}

RubricCard* RubricsScreen::card(qint64 rubricId) const {
    QWidget* shown = m_body->dataView();
    return shown != nullptr ? shown->findChild<RubricCard*>(QStringLiteral("rubric-card-%1").arg(rubricId))
                            : nullptr;
}

void RubricsScreen::refresh() {
    if (!m_summaries)
        return;
    int scrolled = 0;
    // A new list gets a new scroll area that starts at the top, so the offset is read before the
    // view is replaced and given back afterwards. For the empty state the casts yield null and
    // there is nothing to keep.
    if (auto* old = qobject_cast<QScrollArea*>(m_body->dataView()))
        scrolled = old->verticalScrollBar()->value();
    AsyncSnapshot<QList<RubricSummary>> snapshot;
    snapshot.loading = m_summaries->isLoading();
    snapshot.error = m_summaries->error();
    snapshot.value = m_summaries->value();
    showAsyncValue(*m_body, snapshot, [this](const QList<RubricSummary>& all) { return buildLibrary(all); });
    if (auto* scroll = qobject_cast<QScrollArea*>(m_body->dataView()); scroll != nullptr && scrolled > 0)
        scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* RubricsScreen::buildLibrary(const QList<RubricSummary>& summaries) {
    if (summaries.isEmpty()) {
        auto* empty =
            new EmptyState(QStringLiteral("grading"), QStringLiteral("Encara no tens cap rúbrica"),
                           QStringLiteral("Crea'n una en blanc o parteix d'una plantilla: expressió oral, "
                                          "producció escrita, treball en grup…"));
        empty->setObjectName(QStringLiteral("rubrics-empty"));
        return empty;
    }
    QScrollArea* scroll = verticalScrollArea(nullptr);
    scroll->setObjectName(QStringLiteral("rubrics-scroll"));
    auto* grid = new RubricCardGrid(scroll);
    for (const RubricSummary& summary : summaries) {
        auto* card = new RubricCard(summary, grid);
        // The click handler keeps the id by value, since the summary belongs to the caller's list
        // and may be gone when the card is clicked.
        const qint64 id = summary.rubric.id;
        connect(card, &ClickableCard::activated, this,
                [this, id] { runDetached(pushShowingSnack(this, location::rubric(id))); });
        grid->addCard(card);
    }
    scroll->setWidget(grid);
    return scroll;
}

QCoro::Task<void> RubricsScreen::newRubric() {
    // The screen can be closed while the sheet is open or the write is pending, so after each wait
    // it is used only once `self` has been tested.
    QPointer<RubricsScreen> self(this);
    const std::optional<NewRubricChoice> choice = co_await showNewRubricSheet(this, m_scope);
    if (!choice || !self)
        co_return;
    if (!choice->templateKind) {
        // The route carries no level count; the picker has already left it in the scope's
        // NewRubricLevelCount.
        runDetached(pushShowingSnack(this, location::rubricNew()));
        co_return;
    }
    const RubricTemplate* chosen = nullptr;
    for (const RubricTemplate& t : rubricTemplates())
        if (t.kind == *choice->templateKind)
            chosen = &t;
    if (chosen == nullptr)
        co_return;
    // The names as the list shows them now; none while it has not loaded.
    QList<QString> names;
    if (m_summaries && m_summaries->hasValue())
        for (const RubricSummary& s : *m_summaries->value())
            names.append(s.rubric.name);
    const AppLocalizations* l10n = &AppLocalizations::of(this);
    const QString name = uniqueRubricName(chosen->name, names, [l10n](const QString& base, int n) {
        return l10n->rubricsNumberedName(base, n);
    });
    QList<NewRubricLevel> levels;
    for (const RubricLevelDraft& level : levelPreset(choice->levelCount))
        levels.append({level.name, level.score});
    QList<NewRubricCriterion> criteria;
    // The braces fill the fields by position, description before name, so the order here has to
    // follow the struct.
    for (const RubricCriterionDraft& c : chosen->criteria)
        criteria.append({c.description, c.name, c.weight});
    const QString description = chosen->description;
    // Carries the new id out of the action, which is handed over by value: any copy of it still
    // writes to this one number. It is read only after the write succeeded.
    auto created = std::make_shared<qint64>(0);
    AppScope* scope = &m_scope;
    // Captures values and the scope but not the screen, so the write can finish after the screen
    // has closed. The inner lambda copies the data once more and so refers to nothing in this
    // coroutine.
    AsyncAction create = [scope, name, description, levels, criteria, created]() -> QCoro::Task<void> {
        QFuture<qint64> creating = scope->database().transaction(
            [=](Db& db) { return RubricsRepository::createRubric(db, name, description, levels, criteria); });
        *created = co_await creating;
    };
    // On failure rubricsTryWrite() has dealt with the message, so this just stops. If the screen
    // closed meanwhile, the rubric stays created and its editor isn't opened.
    const bool ok = co_await rubricsTryWrite(this, create);
    if (!ok || !self)
        co_return;
    showSnack(self, QStringLiteral("Rúbrica creada"));
    runDetached(pushShowingSnack(self, location::rubric(*created)));
}

} // namespace brevalo
