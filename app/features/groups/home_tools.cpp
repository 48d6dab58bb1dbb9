/*
 * Paints the home page's four tool tiles, lays them out in one or two columns and opens the page
 * behind each. Two tiles push a route directly. The other two run openGroupTool, which needs a
 * group first: with none it shows a message, with one it goes straight on, and with more it opens
 * PickGroupSheet and waits for the choice. Tiles and sheet rows are buttons that draw themselves
 * and share one helper for their text and chevron.
 */
#include "features/groups/home_tools.h"

#include "features/groups/group_actions.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// A card row: the icon in a rounded square, the title with the subtitle under it and a chevron.
// A title with an optional second line, centred in the row's height from `textX`, and a chevron
// at the end; both lines are cut with "…" to fit.
void paintTitleLinesAndChevron(QPainter& p, const QWidget& row, int textX, int rightSpace,
                               const QFont& titleFont, const QString& title, const QString& subtitle,
                               int chevronInset) {
    // Both insets count from the right edge: rightSpace ends the text, chevronInset starts the 22
    // px chevron. With the tiles' 44 and 36, the text stops 8 px before the chevron, which keeps
    // 14 px free after it.
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    const int textW = row.width() - textX - rightSpace;
    const QFontMetrics tfm(titleFont);
    const QFontMetrics sfm(theme.text.bodyMedium);
    // Without a subtitle the second line and its 2 px gap drop out, so the title alone is centred.
    // With lines of 20 and 18 px the total is 40, and in a 76 px row the text starts at 18.
    const int total = tfm.height() + (subtitle.isEmpty() ? 0 : sfm.height() + 2);
    const int top = (row.height() - total) / 2;
    p.setFont(titleFont);
    p.setPen(s.onSurface);
    p.drawText(QRect(textX, top, textW, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tfm.elidedText(title, Qt::ElideRight, textW));
    if (!subtitle.isEmpty()) {
        p.setFont(theme.text.bodyMedium);
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRect(textX, top + tfm.height() + 2, textW, sfm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, sfm.elidedText(subtitle, Qt::ElideRight, textW));
    }
    paintSymbol(&p, QStringLiteral("chevron_right"),
                QRectF(row.width() - chevronInset, (row.height() - 22) / 2.0, 22, 22), s.onSurfaceVariant);
}

class ToolTile : public QAbstractButton {
public:
    ToolTile(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol), m_subtitle(subtitle) {
        // The base button draws nothing by itself; paintEvent reads the title back through text().
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave, which the hover fill in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(320, 76); }
    QString subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        const ColorScheme& s = theme.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = s.surfaceContainerLow;
        // Pressed is tested before hovered, since a tile held down with the mouse is usually under
        // it too.
        if (isDown())
            fill = AppColors::lerp(fill, s.onSurface, 0.1);
        else if (underMouse())
            fill = AppColors::lerp(fill, s.onSurface, 0.05);
        p.setPen(QPen(s.outlineVariant, 1));
        p.setBrush(fill);
        const double r = theme.shapes.cardRadius;
        // The half pixel inset keeps the 1 px outline inside the widget and on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        // The square spans x 16 to 60, so text starting at 76 leaves the same 16 px gap on its
        // other side.
        const QRectF square(16, (height() - 44) / 2.0, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(s.secondaryContainer);
        p.drawRoundedRect(square, 12, 12);
        paintSymbol(&p, m_symbol, square.adjusted(10, 10, -10, -10), s.onSecondaryContainer);
        QFont titleFont = theme.text.titleMedium;
        titleFont.setBold(true);
        paintTitleLinesAndChevron(p, *this, 76, 44, titleFont, text(), m_subtitle, 36);
    }

private:
    QString m_symbol;
    QString m_subtitle;
};

// One row of the sheet: the group's badge, name and subject, and a chevron.
class PickRow : public QAbstractButton {
public:
    PickRow(const ClassGroup& group, QWidget* parent) : QAbstractButton(parent), m_group(group) {
        setText(group.name);
        setAccessibleName(group.name);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // PickGroupSheet adds up these same two heights to size itself, so change them in both
        // places.
        setFixedHeight(group.subject.trimmed().isEmpty() ? 60 : 68);
        // As narrow as the sheet: the name and subject are cut with "…", the chevron stays whole.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(360, height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        const ColorScheme& s = theme.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::lerp(s.surfaceContainerLow, s.onSurface, isDown() ? 0.1 : 0.05));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 12, 12);
        }
        // The stored number is cut to 32 bits and read as ARGB. The badge replaces its alpha with
        // 0.18, while the symbol's ink is derived from the unmodified colour.
        const QColor color = QColor::fromRgba(QRgb(quint32(m_group.color)));
        QColor tint = color;
        tint.setAlphaF(0.18);
        const QRectF badge(20, (height() - 40) / 2.0, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(badge);
        paintSymbol(&p, QStringLiteral("groups"), badge.adjusted(9, 9, -9, -9),
                    AppColors::groupInk(color, theme.brightness));
        // The subject is trimmed here as in the constructor, so one made only of spaces gives a
        // single line in the 60 px row.
        paintTitleLinesAndChevron(p, *this, 76, 48, theme.text.bodyLarge, m_group.name,
                                  m_group.subject.trimmed(), 40);
    }

private:
    ClassGroup m_group;
};

} // namespace

ToolsRow::ToolsRow(int columns, QList<ClassGroup> currentGroups, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("home-tools"));
    // One Tab stop: the arrows move between the tiles by their places on screen.
    arrowGroup(this, ArrowKeys::grid);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    struct Tool {
        QString key, symbol, title, subtitle;
        std::function<void(QWidget*)> action;
    };
    // The two group tools capture their own copy of the list, so a tile offers the groups given
    // when this row was built; other groups need a new ToolsRow.
    const QList<Tool> tools{
        {QStringLiteral("tool-rubrics"), QStringLiteral("checklist"), QStringLiteral("Rúbriques"),
         QStringLiteral("Plantilles per avaluar"), [](QWidget* w) { pushRoute(w, location::rubrics()); }},
        {QStringLiteral("tool-competencies"), QStringLiteral("psychology"), QStringLiteral("Competències"),
         QStringLiteral("Competències i criteris de cada grup"),
         [currentGroups](QWidget* w) {
             runDetached(openGroupTool(
                 w, currentGroups, [](qint64 id) { return location::competencies(id); },
                 QStringLiteral("Competències de quin grup?")));
         }},
        {QStringLiteral("tool-reports"), QStringLiteral("description"), QStringLiteral("Informes"),
         QStringLiteral("Informes per a les famílies i resum del grup"),
         [currentGroups](QWidget* w) {
             runDetached(openGroupTool(
                 w, currentGroups, [](qint64 id) { return location::groupReport(id); },
                 QStringLiteral("Informes de quin grup?")));
         }},
        {QStringLiteral("tool-backup"), QStringLiteral("cloud_upload"), QStringLiteral("Còpia de seguretat"),
         QStringLiteral("Desa les dades on vulguis"),
         [](QWidget* w) { pushRoute(w, location::settingsBackup()); }},
    };
    for (const Tool& tool : tools) {
        auto* tile = new ToolTile(tool.symbol, tool.title, tool.subtitle, this);
        tile->setObjectName(tool.key);
        // The action is copied into the connection because the list of tools ends with the
        // constructor. It receives the whole row, not the tile, as its context widget.
        connect(tile, &QAbstractButton::clicked, this, [this, action = tool.action] { action(this); });
        m_tiles << tile;
    }
    setColumns(columns);
}

void ToolsRow::setColumns(int columns) {
    // Zero or negative counts also give one column, and anything above two still gives two.
    const int perRow = columns <= 1 ? 1 : 2;
    // For the constructor's call to place the tiles, m_perRow must start as neither 1 nor 2.
    if (perRow == m_perRow)
        return;
    m_perRow = perRow;
    auto* grid = static_cast<QGridLayout*>(layout());
    // Removing a tile only takes it out of the layout; it stays a child of this row and keeps its
    // connection.
    for (QWidget* tile : m_tiles)
        grid->removeWidget(tile);
    // With two per row, the tile at index 3 lands in row 1, column 1; with one per row, in row 3,
    // column 0.
    for (int i = 0; i < m_tiles.size(); ++i)
        grid->addWidget(m_tiles[i], i / perRow, i % perRow);
    // A row or column left over from the other arrangement must not keep its share of the space.
    for (int c = 0; c < 2; ++c)
        grid->setColumnStretch(c, c < perRow ? 1 : 0);
}

PickGroupSheet::PickGroupSheet(const QString& question, const QList<ClassGroup>& groups, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("pick-group-sheet"));
    setWindowTitle(question);
    setModal(true);
    setThemeBackground(this, &ColorScheme::surfaceContainerLow);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 16);
    layout->setSpacing(8);
    QLabel* title =
        textLabel(question, {.style = &TextStyles::titleLarge}, this, QStringLiteral("pick-group-title"));
    title->setContentsMargins(24, 0, 24, 4);
    layout->addWidget(title);

    auto* rows = new QWidget();
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const ClassGroup& group : groups) {
        auto* row = new PickRow(group, rows);
        row->setObjectName(QStringLiteral("pick-group-%1").arg(group.id));
        const qint64 id = group.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            // Stored before accept(), so that whatever runs when the dialog finishes already finds
            // the choice.
            m_chosen = id;
            accept();
        });
        rowsLayout->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rowsLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows follow the viewport's width, so long names are elided instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns this fill on; otherwise the rows would cover the
    // sheet's own background.
    rows->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    int height = 20 + title->sizeHint().height() + 24 + 16;
    for (const ClassGroup& group : groups)
        height += group.subject.trimmed().isEmpty() ? 60 : 68;
    // At most 80% of the window's height.
    const int limit = parent != nullptr ? int(parent->window()->height() * 0.8) : 600;
    // The 160 minimum is applied last and wins over the limit. With a title of 40 px, ten groups
    // with subjects need 100 + 680 = 780; a 700 px window cuts that to 560 and the list scrolls.
    resize(520, std::max(160, std::min(height, limit)));
}

QSize PickGroupSheet::sizeHint() const {
    const QSize hint = QDialog::sizeHint();
    return QSize(std::max(hint.width(), 420), hint.height());
}

// The list, route and question are taken by value because they must outlive the wait for the
// sheet.
QCoro::Task<void> openGroupTool(QWidget* context, QList<ClassGroup> groups,
                                std::function<QString(qint64)> route, QString question) {
    QPointer<QWidget> guard = context;
    if (groups.isEmpty()) {
        showSnack(context, QStringLiteral("Encara no tens cap grup en aquest curs."));
        co_return;
    }
    qint64 chosen = groups.first().id;
    if (groups.size() > 1) {
        // The window owns the sheet and may destroy it while it is open, so the pointer is checked
        // again after the wait.
        QPointer<PickGroupSheet> sheet = new PickGroupSheet(question, groups, context->window());
        co_await openDialog(sheet);
        if (!sheet)
            co_return;
        // The choice is read before the sheet is released, and the release comes before the next
        // check so that a cancelled sheet is freed too.
        const std::optional<qint64> picked = sheet->chosen();
        sheet->deleteLater();
        // Stops when no group was picked, or when the widget that asked was destroyed during the
        // wait and there is nothing left to navigate from.
        if (!picked || !guard)
            co_return;
        chosen = *picked;
    }
    pushRoute(guard.data(), route(chosen));
}

} // namespace brevalo
