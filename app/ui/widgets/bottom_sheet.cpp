/*
 * Lays a modal dialog over the whole window and puts a panel at its bottom edge. Geometry flows
 * one way: place fits the dialog to the window, then placePanel derives the panel's rectangle from
 * the dialog's size. Showing the sheet, resizing the window, dragging the handle and relayout all
 * end there. m_fraction chooses the mode: with a value the panel takes that share of the height,
 * without one it follows its content.
 */
#include "ui/widgets/bottom_sheet.h"

#include "ui/dialog_host.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

namespace {

// The panel: rounded at the top, on the low surface container.
class SheetPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintSheetBackground(this); }
};

class SheetHandle : public QWidget {
public:
    explicit SheetHandle(QWidget* parent) : QWidget(parent) { setFixedHeight(28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTheme().scheme.outlineVariant);
        // The bar takes 12 to 16 of the handle's 28 pixels, leaving 12 above and below; the whole
        // strip, not just the bar, receives the drag.
        painter.drawRoundedRect(QRectF((width() - 32) / 2.0, 12, 32, 4), 2, 2);
    }
};

} // namespace

BottomSheet::BottomSheet(QWidget* context, Options options)
    : QDialog(context ? context->window() : nullptr), m_options(options), m_fraction(options.initialFraction),
      m_window(context ? context->window() : nullptr) {
    setObjectName(QStringLiteral("bottom-sheet"));
    setModal(true);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Where the window has a dialog root the sheet lies inside the window, which paints the page
    // under its scrim; a window of its own would need a compositor to show the page through.
    markAsWindowCover(this);

    m_panel = new SheetPanel(this);
    m_panel->setObjectName(QStringLiteral("bottom-sheet-panel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_handle = new SheetHandle(m_panel);
    m_handle->setObjectName(QStringLiteral("sheet-handle"));
    if (m_fraction) {
        m_handle->setCursor(Qt::SizeVerCursor);
        m_handle->installEventFilter(this);
    }
    column->addWidget(m_handle);
    m_content = new QVBoxLayout();
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    column->addLayout(m_content, 1);
    if (m_options.ownMessenger)
        m_messenger = new SnackMessenger(m_panel);
}

// A sheet sized by its content has no stored share, so it is measured from the actual heights,
// with 0 while the sheet has no height to divide by.
double BottomSheet::heightFraction() const {
    if (m_fraction)
        return *m_fraction;
    return height() > 0 ? double(m_panel->height()) / height() : 0;
}

// With the default bounds 0.99 becomes 0.95. Storing a value also takes a sheet sized by its
// content out of that mode.
void BottomSheet::setHeightFraction(double fraction) {
    m_fraction = std::clamp(fraction, m_options.minFraction, m_options.maxFraction);
    place();
}

void BottomSheet::relayout() {
    // The sheet itself follows its window (place); only the panel's height follows the content.
    if (isVisible())
        placePanel();
}

int BottomSheet::contentHeightForWidth(int) const {
    return -1;
}

void BottomSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    place();
    // The sheet may be shown more than once; Qt keeps a filter object only once per watched
    // object, so repeating this does not double the events.
    if (m_window)
        m_window->installEventFilter(this);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    if (watched == m_handle && m_fraction) {
        // Only a mouse event may be read as one.
        const auto mouseY = [event] { return static_cast<QMouseEvent*>(event)->globalPosition().y(); };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragStartY = int(mouseY());
            m_dragStartFraction = *m_fraction;
            return true;
        case QEvent::MouseMove:
            if (m_dragStartY && height() > 0) {
                // Moving up is negative and makes the panel taller: from 0.5, 80 pixels up on an
                // 800-pixel sheet gives 0.5 + 0.1 = 0.6. The distance is taken from the press and
                // in global coordinates, because the handle itself moves with the panel during the
                // drag.
                const double moved = (mouseY() - *m_dragStartY) / double(height());
                setHeightFraction(m_dragStartFraction - moved);
            }
            return true;
        case QEvent::MouseButtonRelease:
            m_dragStartY.reset();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BottomSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placePanel();
}

void BottomSheet::place() {
    // As a child the sheet uses its parent's own coordinates; as a separate window it needs the
    // window's geometry on the screen.
    if (!isWindow() && parentWidget())
        setGeometry(parentWidget()->rect());
    else if (m_window)
        setGeometry(m_window->geometry());
    // An unchanged size brings no resize event, so a new fraction or new content would not reach
    // the panel without this call.
    placePanel();
}

void BottomSheet::placePanel() {
    const QRect frame = rect();
    const int width = std::min(m_options.maxWidth, frame.width());
    int panelHeight = 0;
    if (m_fraction) {
        panelHeight = int(frame.height() * *m_fraction);
    } else {
        const int content = contentHeightForWidth(width);
        // A reported content height excludes the handle, so 300 becomes 328; the size hint already
        // includes it.
        const int wanted = content >= 0 ? m_handle->minimumHeight() + content : m_panel->sizeHint().height();
        // In an 800-pixel frame a wanted 100 becomes 160 and 900 becomes 720. The cap is applied
        // last, so in a very low window it wins over the minimum of 160.
        panelHeight = std::min(std::max(wanted, 160), int(frame.height() * 0.9));
    }
    m_panel->setGeometry((frame.width() - width) / 2, frame.height() - panelHeight, width, panelHeight);
    update();
}

void BottomSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(currentTheme().scheme.scrim, 0.32));
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
    // Presses that the panel's widgets leave unaccepted travel up to the sheet too, so the
    // position decides whether the scrim was hit.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void paintSheetBackground(QWidget* sheet) {
    const AppTheme& theme = currentTheme();
    QPainter painter(sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = theme.shapes.sheetRadius;
    // QRectF's right and bottom are the true edges, while QRect's lie one pixel short, so the path
    // reaches the last row and column.
    const QRectF box(sheet->rect());
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
    path.lineTo(box.right() - r, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    painter.fillPath(path, theme.scheme.surfaceContainerLow);
}

} // namespace brevalo
