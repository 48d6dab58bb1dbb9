#include "features/groups/home_body.h"

#include "domain/school_year.h"
#include "features/groups/backup_reminder.h"
#include "features/groups/group_card.h"
#include "features/groups/home_tools.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/focus_keeper.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

namespace brevalo {

namespace {

constexpr int kGap = 12;
constexpr int kPadding = 24;
// A row of current cards (never muted: they have their shortcuts) is never shorter than this.
constexpr int kShortestCardRow = 140;
// When the first frame is not painted (a page not on screen), the rest of the cards come anyway.
constexpr int kLateCardsMs = 300;

// Cards in rows that wrap; every card of a row as high as the highest. The cards past those the
// first frame shows may be built after it (`buildCards`); until then their rows keep the height of
// the last built row, so what follows the grid does not move much when they come.
class GroupGrid : public QWidget {
public:
    using MakeCard = std::function<GroupCard*(const ClassGroup&, QWidget* parent)>;
    GroupGrid(int columns, QList<ClassGroup> groups, MakeCard make, QWidget* parent)
        : QWidget(parent), m_columns(std::max(1, columns)), m_groups(std::move(groups)),
          m_make(std::move(make)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Builds the cards up to the first `count`. `later`: the grid may be on screen already, and
    // the new cards must come after the ones before them in the keyboard order.
    void buildCards(int count, bool later) {
        count = std::min<int>(count, m_groups.size());
        const int before = int(m_cards.size());
        while (m_cards.size() < count) {
            GroupCard* card = m_make(m_groups[m_cards.size()], this);
            if (later) {
                if (!m_cards.isEmpty())
                    QWidget::setTabOrder(m_cards.last(), card);
                card->show();
            }
            m_cards << card;
        }
        if (m_cards.size() != before && later)
            relayout();
    }
    int pending() const { return int(m_groups.size() - m_cards.size()); }
    // A new width places the same cards again; nothing is built anew.
    void setColumns(int columns) {
        columns = std::max(1, columns);
        if (columns == m_columns)
            return;
        m_columns = columns;
        relayout();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override {
        // Until a layout has given the grid its width, its rows' least height stands in: every
        // card laid out at a width it will not have would be work thrown away.
        if (!testAttribute(Qt::WA_Resized)) {
            const int rows = int((m_groups.size() + m_columns - 1) / m_columns);
            return QSize(600, std::max(0, rows * (kShortestCardRow + kGap) - kGap));
        }
        return QSize(600, arrange(width(), false));
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    bool event(QEvent* event) override {
        // A card's size hint changed (its fonts, its style).
        if (event->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(event);
    }

private:
    void relayout() {
        m_heights.clear();
        updateGeometry();
        arrange(width(), true);
    }

    // The height of each row for a width; the layout asks for the same width many times.
    const QList<int>& rowHeights(int width) const {
        if (auto it = m_heights.constFind(width); it != m_heights.cend())
            return *it;
        const int cardWidth = homeCardWidth(width, m_columns);
        QList<int> rows;
        int last = 0;
        for (int start = 0; start < m_groups.size(); start += m_columns) {
            int rowHeight = 0;
            const int end = std::min<int>(start + m_columns, m_cards.size());
            for (int i = start; i < end; ++i) {
                const int h = m_cards[i]->heightForWidth(cardWidth);
                rowHeight = std::max(rowHeight, h > 0 ? h : m_cards[i]->sizeHint().height());
            }
            if (start < m_cards.size())
                last = rowHeight;
            rows << (start < m_cards.size() ? rowHeight : last);
        }
        if (m_heights.size() > 8)
            m_heights.clear();
        return *m_heights.insert(width, rows);
    }

    int arrange(int width, bool place) const {
        const int cardWidth = homeCardWidth(width, m_columns);
        const QList<int> rows = rowHeights(width);
        int y = 0;
        for (int row = 0; row < rows.size(); ++row) {
            const int start = row * m_columns;
            if (place)
                for (int i = start; i < std::min<int>(start + m_columns, m_cards.size()); ++i)
                    m_cards[i]->setGeometry((i - start) * (cardWidth + kGap), y, cardWidth, rows[row]);
            y += rows[row] + kGap;
        }
        return std::max(0, y - kGap);
    }

    int m_columns;
    QList<ClassGroup> m_groups;
    MakeCard m_make;
    QList<GroupCard*> m_cards;
    mutable QHash<int, QList<int>> m_heights;
};

// The clickable row of a folded section: icon, title and a chevron that turns.
class SectionHeader : public QAbstractButton {
public:
    SectionHeader(const QString& symbol, const QString& title, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(400, 52); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        const ColorScheme& s = theme.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? AppColors::lerp(s.surfaceContainer, s.onSurface, 0.05)
                                : s.surfaceContainer);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        paintSymbol(&p, m_symbol, QRectF(16, (height() - 22) / 2.0, 22, 22), s.onSurfaceVariant);
        QFont font = theme.text.titleSmall;
        font.setBold(true);
        p.setFont(font);
        p.setPen(s.onSurface);
        p.drawText(QRect(52, 0, width() - 100, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        paintSymbol(&p, isChecked() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                    QRectF(width() - 40, (height() - 24) / 2.0, 24, 24), s.onSurfaceVariant);
    }

private:
    QString m_symbol;
};

// An icon, a title and a message, centred, in place of the current groups.
QWidget* homeMessage(const QString& objectName, const QString& symbol, const QString& title,
                     const QString& message, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setAlignment(Qt::AlignCenter);
    followTheme(icon, [symbol](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(symbolIcon(symbol, currentTheme().scheme.primary, 40).pixmap(40));
    });
    layout->addWidget(icon);
    layout->addWidget(textLabel(title, {.style = &TextStyles::titleMedium, .alignment = Qt::AlignCenter}, box,
                                QStringLiteral("home-message-title")));
    QLabel* text = textLabel(message, {.color = &ColorScheme::onSurfaceVariant, .alignment = Qt::AlignCenter},
                             box, QStringLiteral("home-message-text"));
    text->setMaximumWidth(560);
    // Centred by stretches, not by alignment: an aligned label would not get the height its
    // wrapped lines need.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(text, 100);
    row->addStretch(1);
    layout->addLayout(row);
    return box;
}

// What the body scrolls. Its size hint is its items' own, with no height for a width: the scroll
// area asks for it before the content has its width, and the height at the hint's width would
// lay every card out at a width it never has.
class HomeContent : public QWidget {
public:
    QSize sizeHint() const override {
        return layout() != nullptr ? layout()->sizeHint() : QWidget::sizeHint();
    }
};

} // namespace

HomeSections partitionGroups(const QList<ClassGroup>& groups, const QHash<qint64, GroupCourses>& courses,
                             int currentSchoolYear) {
    HomeSections sections;
    std::map<int, QList<ClassGroup>, std::greater<int>> earlier;
    for (const ClassGroup& group : groups) {
        const auto entry = courses.constFind(group.id);
        if (entry != courses.constEnd() && entry->course < currentSchoolYear)
            earlier[entry->course].append(group);
        else if (group.archived)
            sections.archived.append(group);
        else
            sections.current.append(group);
    }
    for (auto& [year, list] : earlier)
        sections.earlier.append({year, list});
    return sections;
}

int homeColumns(int width) {
    if (width >= 1100)
        return 3;
    if (width >= 600)
        return 2;
    return 1;
}

int homeCardWidth(int width, int columns) {
    columns = std::max(1, columns);
    return std::max(0, (width - kGap * (columns - 1)) / columns);
}

QString earlierCourseTitle(int schoolYear, int groups) {
    return QStringLiteral("Curs %1 (%2)")
        .arg(courseLabel(schoolYear),
             groups == 1 ? QStringLiteral("1 grup") : QStringLiteral("%1 grups").arg(groups));
}

HomeBody::HomeBody(AppScope& scope, QWidget* parent) : QScrollArea(parent), m_scope(scope) {
    setObjectName(QStringLiteral("home-body"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void HomeBody::rebuild(const Input& input) {
    // What the page shows: a change that leaves it the same (the school years with data arriving
    // and placing every group as before) builds nothing.
    Shown shown{partitionGroups(input.groups, input.courses, input.currentSchoolYear), input.counts,
                input.reminder, input.currentSchoolYear};
    m_input = input;
    if (widget() != nullptr && shown == m_shown)
        return;
    m_shown = std::move(shown);
    build();
}

void HomeBody::setOpen(const QString& key, bool open) {
    if (m_open.value(key, false) == open)
        return;
    m_open[key] = open;
    if (auto* content = widget())
        if (auto* section = content->findChild<QWidget*>(key + QStringLiteral("-content")))
            section->setVisible(open);
    if (auto* content = widget())
        if (auto* header = content->findChild<QAbstractButton*>(key))
            header->setChecked(open);
}

void HomeBody::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    const int columns = homeColumns(viewport()->width());
    if (columns == m_columns || widget() == nullptr)
        return;
    m_columns = columns;
    for (const QPointer<QWidget>& grid : m_grids)
        if (grid)
            static_cast<GroupGrid*>(grid.data())->setColumns(columns);
    if (auto* tools = widget()->findChild<ToolsRow*>())
        tools->setColumns(columns);
}

int HomeBody::firstFrameCards(int scroll, QWidget* content) const {
    // Before its first layout the body has no height of its own: its window's (or the screen's)
    // bounds it.
    int height = viewport()->height();
    if (height < 200 && window() != this)
        height = window()->height();
    if (height < 200)
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            height = screen->availableGeometry().height();
    // What comes before the grid, at its least: laid out as wide as the view can be, where text
    // wraps least (with no scroll bar beside it).
    int above = 0;
    if (const QLayout* column = content->layout(); column != nullptr && column->count() > 0) {
        content->ensurePolished();
        above = (column->hasHeightForWidth() ? column->heightForWidth(maximumViewportSize().width())
                                             : column->sizeHint().height()) -
                column->contentsMargins().bottom() + column->spacing();
    }
    // The rows from the grid's top down to the view's bottom, scrolled or not, each with its gap;
    // and one more, cut at the bottom.
    return (std::max(0, scroll + height - above) / (kShortestCardRow + kGap) + 1) * m_columns;
}

void HomeBody::finishCards() {
    if (auto* grid = static_cast<GroupGrid*>(m_partialGrid.data())) {
        m_partialGrid = nullptr;
        grid->buildCards(std::numeric_limits<int>::max(), true);
    }
}

bool HomeBody::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && m_partialGrid &&
        m_partialGrid->isAncestorOf(qobject_cast<QWidget*>(watched))) {
        watched->removeEventFilter(this);
        // After this frame is on screen.
        QMetaObject::invokeMethod(this, &HomeBody::finishCards, Qt::QueuedConnection);
    }
    return QScrollArea::eventFilter(watched, event);
}

void HomeBody::build() {
    const int scroll = verticalScrollBar()->value();
    m_columns = homeColumns(viewport()->width());
    const HomeSections& sections = m_shown.sections;

    m_grids.clear();
    auto* content = new HomeContent();
    content->setObjectName(QStringLiteral("home-content"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, 16, kPadding, 96);
    column->setSpacing(12);

    if (m_input.reminder) {
        column->addWidget(new BackupReminderCard(m_scope, *m_input.reminder, content));
        column->addSpacing(8); // 20 with the layout's own spacing
    }
    column->addWidget(
        sectionHeading(QStringLiteral("Els teus grups"), content, QStringLiteral("home-section-label")));

    m_partialGrid = nullptr;
    auto grid = [&](const QList<ClassGroup>& groups, std::optional<int> course, QWidget* parent, int first) {
        auto make = [scope = &m_scope, counts = m_input.counts, course](const ClassGroup& group,
                                                                        QWidget* parent) {
            return new GroupCard(*scope, group, counts.value(group.id, 0), course.has_value(), course,
                                 parent);
        };
        auto* g = new GroupGrid(m_columns, groups, std::move(make), parent);
        // One Tab stop: the arrows move between the cards, the menu key opens a card's "⋮".
        arrowGroup(g, ArrowKeys::grid);
        // Home starts on the groups, never on the reminder's buttons above them.
        if (!course)
            markStart(g);
        m_grids << g;
        g->buildCards(first, false);
        return g;
    };
    if (!sections.current.isEmpty()) {
        // Only the cards the first frame can show are built before it; the rest right after it.
        auto* current = grid(sections.current, std::nullopt, content, firstFrameCards(scroll, content));
        column->addWidget(current);
        if (current->pending() > 0) {
            m_partialGrid = current;
            current->findChild<GroupCard*>()->installEventFilter(this);
            QTimer::singleShot(kLateCardsMs, this, &HomeBody::finishCards);
        }
    } else if (!sections.archived.isEmpty())
        column->addWidget(homeMessage(
            QStringLiteral("home-all-archived"), QStringLiteral("inventory_2"),
            QStringLiteral("Tots els grups estan arxivats"),
            QStringLiteral("Desarxiva'n algun de la llista de sota o crea'n un de nou."), content));
    else
        column->addWidget(homeMessage(
            QStringLiteral("home-new-course"), QStringLiteral("wb_sunny"),
            catalan().groupsNewCourseTitle(courseLabel(m_input.currentSchoolYear)),
            QStringLiteral(
                "Els grups de l'any passat són a la secció de sota, amb les notes i els informes tal com "
                "estaven. Crea els d'aquest curs: en crear-los, pots importar-hi els alumnes d'un grup "
                "de l'any passat. Si tornes a tenir un grup, al seu menú hi ha «Continua amb aquest "
                "grup aquest curs»."),
            content));

    auto folded = [&](const QString& symbol, const QString& title, const QString& key,
                      const QList<ClassGroup>& groups, std::optional<int> course) {
        auto* header = new SectionHeader(symbol, title, content);
        header->setObjectName(key);
        header->setChecked(m_open.value(key, false));
        column->addWidget(header);
        auto* body = new QWidget(content);
        body->setObjectName(key + QStringLiteral("-content"));
        auto* bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 4, 0, 8);
        bodyLayout->addWidget(grid(groups, course, body, int(groups.size())));
        body->setVisible(m_open.value(key, false));
        column->addWidget(body);
        connect(header, &QAbstractButton::toggled, this, [this, key](bool open) { setOpen(key, open); });
    };
    if (!sections.archived.isEmpty())
        folded(QStringLiteral("inventory_2"),
               QStringLiteral("Grups arxivats (%1)").arg(sections.archived.size()),
               QStringLiteral("archivedGroups"), sections.archived, std::nullopt);
    for (const auto& [year, groups] : sections.earlier)
        folded(QStringLiteral("history"), earlierCourseTitle(year, int(groups.size())),
               QStringLiteral("courseGroups%1").arg(year), groups, year);

    column->addSpacing(4); // 16 with the layout's own spacing
    column->addWidget(sectionHeading(QStringLiteral("Eines"), content, QStringLiteral("home-section-label")));
    column->addWidget(new ToolsRow(m_columns, sections.current, content));
    column->addStretch(1);

    // The control with the focus is built anew: the focus goes to the one that takes its name, not
    // to whatever follows the old page in the chain.
    QString focusedName;
    if (QWidget* focused = QApplication::focusWidget();
        focused != nullptr && widget() != nullptr && widget()->isAncestorOf(focused))
        focusedName = focused->objectName();
    QWidget* old = takeWidget();
    setWidget(content);
    if (old != nullptr)
        old->deleteLater();
    if (!focusedName.isEmpty())
        if (auto* same = content->findChild<QWidget*>(focusedName);
            same != nullptr && same->isVisibleTo(content))
            same->setFocus(Qt::OtherFocusReason);
    // The scroll position survives the rebuild once the new content has its height.
    QTimer::singleShot(0, this, [this, scroll] { verticalScrollBar()->setValue(scroll); });
}

} // namespace brevalo
