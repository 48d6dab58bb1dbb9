/*
 * Draws the building blocks of the rubric editor: the levels card, the criteria list, the in-use
 * banner, section headings and the scroll area around them. The card and the list are filled once,
 * in their constructors, from a RubricDetail and do not follow later changes, so a changed rubric
 * needs new ones. Clicks leave as signals that carry a level position, a level id or a criterion
 * id, and the limits on adding, deleting and moving show as disabled controls. startRubricWrite
 * starts a write for callers that do not wait for it.
 */
#include "features/rubrics/rubric_editor_parts.h"

#include "base/format.h"
#include "domain/rubric_rules.h"
#include "domain/rubric_templates.h"
#include "features/groups/edit/group_form_fields.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/wrapped_label.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Taking write by value keeps it in this coroutine's frame until the await ends, after the caller
// has long returned. The result of rubricsTryWrite is dropped.
QCoro::Task<void> runWrite(QWidget* context, AsyncAction write) {
    co_await rubricsTryWrite(context, std::move(write));
}

// The line is a frame one pixel high that shows only its background. Auto-fill is needed for that,
// since a child widget does not paint its window colour by default, and the callback reads the
// current theme each time it runs.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    followTheme(line, [](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, currentTheme().scheme.outlineVariant);
        w->setPalette(p);
    });
    return line;
}

} // namespace

// Returns the scroll area together with the layout of its content, to which callers add their
// rows. The margins sit on the content, so they scroll along with it.
RubricScroll rubricScroll(QWidget* parent, const QMargins& margins) {
    RubricScroll r;
    r.scroll = seeThroughScrollArea(parent);
    // The rows inside take the keyboard; the area itself only scrolls to them.
    r.scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(r.scroll);
    r.column = new QVBoxLayout(content);
    r.column->setContentsMargins(margins);
    r.column->setSpacing(0);
    r.scroll->setWidget(content);
    // setWidget paints the content with the window colour; the surface beneath shows instead.
    content->setAutoFillBackground(false);
    return r;
}

// Returns without waiting for the write, so callers such as the name fields get no result back.
void startRubricWrite(QWidget* context, AsyncAction write) {
    runDetached(runWrite(context, std::move(write)));
}

// ---- ScoreDot -------------------------------------------------------------------------------------

ScoreDot::ScoreDot(double score, QWidget* parent) : QWidget(parent), m_score(score) {
    setFixedSize(44, 44);
    // The number is only painted, so it is repeated as the accessible name for screen readers.
    setAccessibleName(formatNumber(score));
}

void ScoreDot::paintEvent(QPaintEvent*) {
    // The colour is worked out at each paint, so a change of brightness takes effect with the next
    // repaint.
    const QColor color = rubricScoreColor(currentTheme().brightness, m_score);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(color, 0.6), 1.5));
    p.setBrush(withAlpha(color, 0.12));
    // The inset of one pixel leaves room for half of the 1.5 pixel outline, which would otherwise
    // be cut off at the widget's edge.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(true);
    const QString text = formatNumber(m_score);
    const int room = width() - 8;
    const int wide = QFontMetrics(font).horizontalAdvance(text);
    // Long numbers shrink to fit. The 44 pixel dot leaves 36 for text: a number 52 wide at 13
    // pixels is drawn at 13 * 36 / 52 = 9, and one 90 wide would come to 5 but is held at the
    // minimum of 8.
    if (wide > room)
        font.setPixelSize(std::max(8, 13 * room / wide));
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, text);
}

// ---- RubricLevelsCard -----------------------------------------------------------------------------

RubricLevelsCard::RubricLevelsCard(const RubricDetail& detail, QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("rubric-levels"));
    QVBoxLayout* column = contentLayout();
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    const int count = int(detail.levels.size());
    for (int i = 0; i < count; ++i) {
        const RubricLevel& level = detail.levels[i];
        // Lines go between rows, so the first row has none above it; the line after the loop parts
        // the last level from the add row.
        if (i > 0)
            column->addWidget(divider(this));
        auto* row = new ListTile(level.name, {}, this);
        row->setObjectName(QStringLiteral("level-%1").arg(level.id));
        row->setLeading(new ScoreDot(level.score, row));
        row->setClickable(true);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("level-delete-%1").arg(level.id));
        remove->setAutoRaise(true);
        remove->setFixedSize(40, 40);
        remove->setToolTip(QStringLiteral("Esborra el nivell"));
        remove->setAccessibleName(QStringLiteral("Esborra el nivell"));
        remove->setCursor(Qt::PointingHandCursor);
        // At minLevels every delete button is disabled together, because the limit concerns the
        // number of levels and not a particular one.
        remove->setEnabled(count > minLevels);
        followTheme(remove, [](QWidget* w) {
            static_cast<QToolButton*>(w)->setIcon(
                symbolIcon(QStringLiteral("delete"), &ColorScheme::onSurfaceVariant, 22));
        });
        row->setTrailing(remove);
        // An edit reports the position in the detail this card was built from, which editLevel
        // checks against the current list.
        connect(row, &ListTile::clicked, this, [this, i] { Q_EMIT editRequested(i); });
        // The id is copied because level refers into the caller's detail, which need not exist any
        // more when the button is clicked.
        const qint64 id = level.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { Q_EMIT deleteRequested(id); });
        column->addWidget(row);
    }
    column->addWidget(divider(this));
    // At maxLevels the add row stays visible but disabled, with the limit as its second line, so
    // the user sees why no level can be added.
    const bool canAdd = count < maxLevels;
    const AppLocalizations& l10n = catalan();
    auto* add = new ListTile(QStringLiteral("Afegeix un nivell"),
                             canAdd ? QString() : l10n.rubricsMaxLevels(maxLevels), this);
    add->setObjectName(QStringLiteral("level-add"));
    add->setLeading(
        symbolLabel(QStringLiteral("add"), canAdd ? &ColorScheme::primary : &ColorScheme::outline, 24, add));
    add->setClickable(canAdd);
    add->setEnabled(canAdd);
    connect(add, &ListTile::clicked, this, &RubricLevelsCard::addRequested);
    column->addWidget(add);
    // The note explains the disabled delete buttons and appears under the same condition.
    if (count <= minLevels) {
        QLabel* note = textLabel(l10n.rubricsMinLevels(minLevels),
                                 {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                 this, QStringLiteral("levels-min-note"));
        note->setContentsMargins(16, 4, 16, 8);
        column->addWidget(note);
    }
}

// ---- ClickableCard --------------------------------------------------------------------------------

ClickableCard::ClickableCard(QWidget* parent) : Card(parent) {
    // Strong focus lets the card be reached with Tab as well as by a click, as keyPressEvent
    // needs.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // With this attribute Qt repaints the card when the pointer enters or leaves; the hover layer
    // in paintEvent would otherwise not appear or vanish in time.
    setAttribute(Qt::WA_Hover);
    setProperty("brevaloFocusRadius", currentTheme().shapes.cardRadius);
}

// Hover and keyboard focus get the same highlight, drawn over the card's own painting but beneath
// its child widgets.
void ClickableCard::paintEvent(QPaintEvent* event) {
    Card::paintEvent(event);
    if (underMouse() || hasFocus()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintHoverLayer(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), currentTheme().shapes.cardRadius);
    }
}

// The card reacts on release and only if the pointer is still inside, so a press can be cancelled
// by dragging away.
void ClickableCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
}

// Return, Enter and Space act like a click and stop here; other keys go on to the base class.
void ClickableCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    Card::keyPressEvent(event);
}

// ---- RubricCriteriaList ---------------------------------------------------------------------------

QString RubricCriteriaList::weightLine(const RubricDetail& detail, int index) {
    // The share needs the weights of the whole rubric, this criterion's own included: for weights
    // 2, 1, 1 and index 0, criterionShare gets 2 and the full list. The index is not checked, so
    // it must lie within detail.criteria.
    QList<double> weights;
    for (const RubricCriterion& c : detail.criteria)
        weights.append(c.weight);
    const double weight = detail.criteria[index].weight;
    return QStringLiteral("Pes ") + formatNumber(weight) + QStringLiteral(" · ") +
           formatPercent(criterionShare(weight, weights));
}

RubricCriteriaList::RubricCriteriaList(const RubricDetail& detail, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rubric-criteria"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const int count = int(detail.criteria.size());
    for (int i = 0; i < count; ++i) {
        const RubricCriterion& criterion = detail.criteria[i];
        // The connections below outlive the detail passed in, so they capture this copy of the id
        // and not the criterion.
        const qint64 id = criterion.id;
        auto* card = new ClickableCard(this);
        card->setObjectName(QStringLiteral("criterion-%1").arg(id));
        card->setAccessibleName(criterion.name);
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        texts->addWidget(textLabel(criterion.name, {.style = &TextStyles::titleMedium}, card,
                                   QStringLiteral("criterion-name")));
        // Without a description no label is added, so the card has no empty gap above the weight.
        if (!criterion.description.isEmpty()) {
            auto* description = new CappedLabel(criterion.description, 3, card);
            description->setObjectName(QStringLiteral("criterion-description"));
            description->setFont(currentTheme().text.bodyMedium);
            setThemeTextColor(description, &ColorScheme::onSurfaceVariant);
            texts->addWidget(description);
        }
        texts->addWidget(textLabel(weightLine(detail, i),
                                   {.style = &TextStyles::labelLarge, .color = &ColorScheme::primary}, card,
                                   QStringLiteral("criterion-weight")));
        row->addLayout(texts, 1);

        auto* menuButton = new QToolButton(card);
        menuButton->setObjectName(QStringLiteral("criterion-menu-%1").arg(id));
        menuButton->setAutoRaise(true);
        menuButton->setFixedSize(40, 40);
        menuButton->setToolTip(QStringLiteral("Més opcions"));
        menuButton->setAccessibleName(QStringLiteral("Més opcions"));
        menuButton->setCursor(Qt::PointingHandCursor);
        auto* menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("criterion-menu-popup"));
        // One table row per menu entry keeps text, icon, action and condition together. In a list
        // of three, the first criterion cannot go up and the last cannot go down; a sole criterion
        // can only be edited.
        struct Entry {
            QString text, symbol, name;
            CriterionAction action;
            bool enabled;
        };
        const QList<Entry> entries{{QStringLiteral("Edita"), QStringLiteral("edit"),
                                    QStringLiteral("criterion-edit"), CriterionAction::edit, true},
                                   {QStringLiteral("Puja"), QStringLiteral("arrow_upward"),
                                    QStringLiteral("criterion-up"), CriterionAction::up, i > 0},
                                   {QStringLiteral("Baixa"), QStringLiteral("arrow_downward"),
                                    QStringLiteral("criterion-down"), CriterionAction::down, i + 1 < count},
                                   {QStringLiteral("Esborra el criteri"), QStringLiteral("delete"),
                                    QStringLiteral("criterion-delete"), CriterionAction::remove, count > 1}};
        QList<std::pair<QAction*, QString>> icons;
        for (const Entry& e : entries) {
            QAction* action = menu->addAction(e.text);
            action->setObjectName(e.name);
            action->setEnabled(e.enabled);
            // The copy is what the lambda captures, since e refers to a list that is gone once the
            // constructor ends.
            const CriterionAction kind = e.action;
            // The queued connection sends actionRequested only after the menu has finished
            // handling the click. A receiver may then open a dialog or rebuild this list, deleting
            // the menu, without doing so inside the menu's own signal.
            connect(
                action, &QAction::triggered, this, [this, id, kind] { Q_EMIT actionRequested(id, kind); },
                Qt::QueuedConnection);
            icons.append({action, e.symbol});
        }
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 36px; padding: 6px 24px 6px 12px; }"));
        // The actions belong to the menu and the menu to this button, so the captured pointers
        // last as long as the button whose theme callback uses them.
        followTheme(menuButton, [icons](QWidget* w) {
            static_cast<QToolButton*>(w)->setIcon(
                symbolIcon(QStringLiteral("more_vert"), &ColorScheme::onSurfaceVariant, 24));
            for (const auto& [action, symbol] : icons)
                action->setIcon(symbolIcon(symbol, &ColorScheme::onSurfaceVariant, 20));
        });
        // popup() returns at once, whereas exec() would run a nested event loop here. The menu
        // opens at the button's lower left corner.
        connect(menuButton, &QToolButton::clicked, menu, [menuButton, menu] {
            menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        });
        row->addWidget(menuButton, 0, Qt::AlignTop);
        card->contentLayout()->addLayout(row);
        // Activating the card itself does the same as its edit entry.
        connect(card, &ClickableCard::activated, this,
                [this, id] { Q_EMIT actionRequested(id, CriterionAction::edit); });
        column->addWidget(card);
    }
    // The note gives the reason for the disabled delete entry, a limit that deleteCriterion also
    // enforces.
    if (count <= 1)
        column->addWidget(
            textLabel(QStringLiteral("Una rúbrica necessita almenys un criteri"),
                      {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, this,
                      QStringLiteral("criteria-min-note")));
    QPushButton* add = pushButton(QStringLiteral("Afegeix un criteri"),
                                  {.kind = ButtonKind::outlined, .symbol = QStringLiteral("add")}, this,
                                  QStringLiteral("criterion-add"));
    add->setFixedHeight(48);
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(add, &QPushButton::clicked, this, &RubricCriteriaList::addRequested);
    column->addWidget(add);
}

// ---- RubricInUseBanner ----------------------------------------------------------------------------

RubricInUseBanner::RubricInUseBanner(int useCount, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("rubric-in-use-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    row->addWidget(symbolLabel(QStringLiteral("info"), &ColorScheme::onSecondaryContainer, 22, this), 0,
                   Qt::AlignTop);
    // The text takes all the spare width, which keeps the button at the far end of the banner.
    row->addWidget(textLabel(catalan().rubricsInUseBanner(useCount),
                             {.color = &ColorScheme::onSecondaryContainer}, this,
                             QStringLiteral("rubric-in-use-text")),
                   1);
    QPushButton* uses =
        pushButton(QStringLiteral("On es fa servir"),
                   {.kind = ButtonKind::text, .minHeight = 40, .ink = &ColorScheme::onSecondaryContainer},
                   this, QStringLiteral("rubric-uses-button"));
    connect(uses, &QPushButton::clicked, this, &RubricInUseBanner::usesRequested);
    row->addWidget(uses, 0, Qt::AlignVCenter);
}

// The base class is not called, so the rounded fill is all the banner paints for itself; the icon,
// text and button draw on top of it. The colour is read from the theme at each paint.
void RubricInUseBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentTheme().scheme.secondaryContainer);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// The header belongs to parent, and the caller still has to place it in a layout. The gap to the
// section below is part of the header, as its bottom margin.
QWidget* rubricSectionHeader(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(2);
    column->addWidget(
        textLabel(title, {.style = &TextStyles::titleMedium, .color = &ColorScheme::primary}, header));
    column->addWidget(textLabel(
        subtitle, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, header));
    return header;
}

} // namespace brevalo
