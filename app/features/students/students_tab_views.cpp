/*
 * Draws the students of a group as list rows or as a gallery of tiles that scales with the width.
 * The gallery picks a column count, sizes its tiles from it and, on each resize, places them by
 * hand without a layout; each tile then fits its own avatar and names into the space it got. Rows
 * and tiles react to a left click, Enter or Space in the same way, but a row emits its own signal
 * while a tile emits the gallery's, with the student's id. Hover and focus share one highlight.
 */
#include "features/students/students_tab_views.h"

#include "base/text.h"
#include "features/students/student_photo_follower.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace brevalo {

namespace {

constexpr int kTileMaxWidth = 180;
constexpr int kStudentColumnGap = 12;
constexpr int kRowGap = 16;
constexpr double kTileRatio = 0.78;
// Room for both name lines at the bottom of a tile: 24 for the first name, 20 for the last name
// and 4 left free below.
constexpr int kTileTextHeight = 48;

// One gallery tile: the avatar as large as the free area allows, the first name and, muted, the
// last name.
class GalleryTile : public QWidget {
public:
    // The avatar isn't made here because its radius depends on the tile's size; the first
    // resizeEvent() creates it.
    GalleryTile(AppScope& scope, const Student& student, StudentGallery* gallery)
        : QWidget(gallery), m_scope(scope), m_student(student) {
        setObjectName(QStringLiteral("student-tile-%1").arg(student.id));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(fullName(student));
        const AppTheme& theme = currentTheme();
        m_first = new ElidedLabel(student.firstName.trimmed(), this);
        m_first->setFont(theme.text.titleSmall);
        m_first->setAlignment(Qt::AlignCenter);
        m_last = new ElidedLabel(student.lastName.trimmed(), this);
        m_last->setFont(theme.text.bodySmall);
        m_last->setAlignment(Qt::AlignCenter);
        setThemeTextColor(m_last, &ColorScheme::onSurfaceVariant);
        m_gallery = gallery;
    }

protected:
    // The avatar takes the smaller of the free height and the width less 8. A tile of 141 x 181
    // has 181 - 48 - 8 = 125 free, so the radius is 62.5 and the avatar a square of 125 at x = 8,
    // y = 4; the names start at y = 133. The radius never goes below 8.
    void resizeEvent(QResizeEvent*) override {
        const int free = std::max(0, height() - kTileTextHeight - 8);
        const double radius = std::max(8.0, std::min(width() - 8, free) / 2.0);
        // A radius is fixed when the avatar is built, so a new size means a new avatar. Changes
        // under 1 keep the old one and only centre it again, which spares a rebuild at each small
        // step of a window resize.
        if (!m_avatar || std::abs(radius - m_radius) >= 1.0) {
            delete m_avatar;
            m_radius = radius;
            m_avatar = liveStudentAvatar(m_scope, m_student, radius, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            m_avatar->show();
        }
        // Uses m_radius, not radius: the avatar kept may have been built for a slightly different
        // size.
        const int side = int(std::round(m_radius * 2));
        m_avatar->setGeometry((width() - side) / 2, 4 + (free - side) / 2, side, side);
        m_first->setGeometry(4, height() - kTileTextHeight, width() - 8, 24);
        m_last->setGeometry(4, height() - kTileTextHeight + 24, width() - 8, 20);
    }
    // Painted before the children, so the highlight lies under the avatar and the names. Focus
    // changes need no handler here, since QWidget already repaints on them.
    void paintEvent(QPaintEvent*) override {
        if (!m_hovered && !hasFocus())
            return;
        paintHoverLayer(this, QRectF(rect()), 16);
    }
    void enterEvent(QEnterEvent*) override {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hovered = false;
        update();
    }
    // Qt sends the release to the widget that was pressed, even with the pointer elsewhere; the
    // rect check lets the user cancel by dragging off the tile.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Q_EMIT m_gallery->studentClicked(m_student.id);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            Q_EMIT m_gallery->studentClicked(m_student.id);
            return;
        }
        // Other keys go to the base class, which ignores them so that the parent can handle them.
        QWidget::keyPressEvent(event);
    }

private:
    AppScope& m_scope;
    // A copy, needed after construction to rebuild the avatar and to report the id.
    Student m_student;
    // Also the parent; kept with its own type so that the tile can emit its signal.
    StudentGallery* m_gallery = nullptr;
    StudentAvatar* m_avatar = nullptr;
    // The radius m_avatar was built with, which can differ by less than 1 from the one the current
    // size asks for.
    double m_radius = 0;
    ElidedLabel* m_first;
    ElidedLabel* m_last;
    bool m_hovered = false;
};

} // namespace

// The child moves into the returned widget, which has no parent yet: the caller must place it. In
// an outer width of 1000 with maxWidth 600, the child gets 600 with 200 on each side.
QWidget* centeredColumn(QWidget* child, int maxWidth) {
    auto* outer = new QWidget();
    auto* row = new QHBoxLayout(outer);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    child->setMaximumWidth(maxWidth);
    // No alignment is given on purpose: with one, the child would take its size hint instead of
    // filling the width up to its maximum.
    row->addWidget(child, 1);
    return outer;
}

StudentAvatar* liveStudentAvatar(AppScope& scope, const Student& student, double radius, QWidget* parent) {
    auto* avatar = new StudentAvatar(student.id, student.firstName, student.lastName, radius, parent);
    followStudentPhoto(scope, student.id, avatar);
    return avatar;
}

StudentRow::StudentRow(AppScope& scope, const Student& student, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("student-row-%1").arg(student.id));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(listName(student));
    // The 48 high menu button plus the margins of 8 above and below.
    setMinimumHeight(64);
    const AppTheme& theme = currentTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 0, 8);
    row->setSpacing(16);
    row->addWidget(liveStudentAvatar(scope, student, 22, this));
    m_name = new ElidedLabel(listName(student), this);
    m_name->setObjectName(QStringLiteral("student-name"));
    m_name->setFont(theme.text.bodyLarge);
    row->addWidget(m_name, 1);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("student-menu-%1").arg(student.id));
    m_menuButton->setIcon(symbolIcon(QStringLiteral("more_vert"), &ColorScheme::onSurfaceVariant, 24));
    m_menuButton->setIconSize(QSize(24, 24));
    m_menuButton->setToolTip(QStringLiteral("Opcions de l'alumne"));
    m_menuButton->setAccessibleName(QStringLiteral("Opcions de l'alumne"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setMinimumSize(48, 48);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // With a menu set, the style would draw an arrow beside the icon.
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() does not take ownership, so the button is made the parent and the menu goes with
    // it.
    auto* menu = new QMenu(m_menuButton);
    QAction* edit = menu->addAction(symbolIcon(QStringLiteral("edit"), &ColorScheme::onSurfaceVariant, 24),
                                    QStringLiteral("Edita"));
    edit->setObjectName(QStringLiteral("student-edit"));
    QAction* remove = menu->addAction(symbolIcon(QStringLiteral("delete"), &ColorScheme::error, 24),
                                      QStringLiteral("Esborra"));
    remove->setObjectName(QStringLiteral("student-delete"));
    // The numbers are those documented at menuChosen(); receivers depend on them.
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT menuChosen(0); });
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT menuChosen(1); });
    m_menuButton->setMenu(menu);
    row->addWidget(m_menuButton);
}

QString StudentRow::text() const {
    return m_name->fullText();
}

void StudentRow::paintEvent(QPaintEvent*) {
    if (!m_hovered && !hasFocus())
        return;
    paintHoverLayer(this, QRectF(rect()).adjusted(0, 2, 0, -2), 12);
}

// A left click on the menu button is taken by that button and doesn't reach the row, so opening
// the menu does not also emit clicked().
void StudentRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void StudentRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StudentRow::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void StudentRow::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

StudentGallery::StudentGallery(AppScope& scope, const QList<Student>& students, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("students-gallery"));
    // The height depends on how many rows the width gives, so the policy agrees with
    // hasHeightForWidth().
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const Student& s : students)
        m_tiles.append(new GalleryTile(scope, s, this));
}

// The fewest columns that keep tiles within the maximum width. The gap is added to both sides
// because n columns have n - 1 gaps: 372 gives 384 / 192 = 2 columns of exactly 180, and 373
// already gives 3.
int StudentGallery::columnsFor(int width) const {
    return std::max(
        1, int(std::ceil(double(width + kStudentColumnGap) / double(kTileMaxWidth + kStudentColumnGap))));
}

// For 5 tiles at width 600: 4 columns, tiles of (600 - 36) / 4 = 141 by about 180.8, 2 rows, so 2
// * 180.8 + 16 rounds up to 378. The arithmetic must match place(), or the last row would be cut
// off or leave a gap.
int StudentGallery::heightForWidth(int width) const {
    // Without tiles the formula would give -16, from the gap of row -1.
    if (m_tiles.isEmpty() || width <= 0)
        return 0;
    const int columns = columnsFor(width);
    const double tileWidth = double(width - kStudentColumnGap * (columns - 1)) / columns;
    const double tileHeight = tileWidth / kTileRatio;
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return int(std::ceil(rows * tileHeight + (rows - 1) * kRowGap));
}

QSize StudentGallery::sizeHint() const {
    return QSize(600, heightForWidth(600));
}

void StudentGallery::resizeEvent(QResizeEvent*) {
    place();
}

// Fills row by row. At width 600, tile 5 is in row 1, column 1, at x = 153 and y of about 196.8.
// Positions stay fractional until toRect(), so rounding does not add up across columns. Setting
// the geometry makes each resized tile refit its avatar.
void StudentGallery::place() {
    const int columns = columnsFor(width());
    const double tileWidth = double(width() - kStudentColumnGap * (columns - 1)) / columns;
    const double tileHeight = tileWidth / kTileRatio;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int r = i / columns, c = i % columns;
        const double x = c * (tileWidth + kStudentColumnGap), y = r * (tileHeight + kRowGap);
        m_tiles[i]->setGeometry(QRectF(x, y, tileWidth, tileHeight).toRect());
    }
}

} // namespace brevalo
