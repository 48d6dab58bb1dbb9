#include "ui/dialog_host.h"

#include "ui/desktop_conventions.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace brevalo {

namespace {

constexpr int kDialogMargin = 24;
const char* const kSheetProperty = "brevaloBottomSheet";
const char* const kHostProperty = "brevaloDialogHost";
const char* const kCoverProperty = "brevaloCoversWindow";

class DialogScrim : public QWidget {
public:
    DialogScrim(QWidget* window, QDialog* dialog)
        : QWidget(window), m_dialog(dialog), m_window(window),
          m_sheet(dialog->property(kSheetProperty).toBool()),
          m_cover(dialog->property(kCoverProperty).toBool()) {
        setObjectName(QStringLiteral("dialog-scrim"));
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::NoFocus);
        window->installEventFilter(this);
        setGeometry(window->rect());
        // A modal card: the page under it never keeps the focus. The toolkit hands it back there on
        // its own when a menu that opened the card closes, or when the window is activated again
        // after it, which can come after the card took the focus.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (m_dialog && now != nullptr && m_dialog->isAncestorOf(now))
                m_lastInside = now;
            else if (focusUnderCard())
                QMetaObject::invokeMethod(
                    this, [this] { takeFocusBack(); }, Qt::QueuedConnection);
        });
    }

    QDialog* dialog() const { return m_dialog; }
    // Where the focus was before the card opened; it goes back there when the card closes, or, when
    // that control went meanwhile (its list built again), to the one in its place.
    QPointer<QWidget> formerFocus;
    FocusPlace formerPlace;

    void place() {
        if (!m_dialog || !m_window)
            return;
        setGeometry(m_window->rect());
        if (m_cover) {
            m_dialog->setGeometry(rect());
            m_dialog->raise();
            return;
        }
        if (m_sheet) {
            // A sheet: at the bottom, at most as wide as it asks, as tall as its content up to 90 %.
            const int width = std::min(m_dialog->maximumWidth(), this->width());
            const int height = std::clamp(m_dialog->sizeHint().height(), std::min(160, this->height()),
                                          int(this->height() * 0.9));
            m_dialog->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
            m_dialog->raise();
            update();
            return;
        }
        const QSize space = size() - QSize(2 * kDialogMargin, 2 * kDialogMargin);
        const QSize hint = m_dialog->sizeHint().expandedTo(m_dialog->minimumSizeHint());
        const int width = std::clamp(hint.width(), std::min(m_dialog->minimumWidth(), space.width()),
                                     std::min(m_dialog->maximumWidth(), space.width()));
        int height = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(width) : hint.height();
        if (m_dialog->layout() != nullptr && m_dialog->layout()->hasHeightForWidth())
            height = std::max(height, m_dialog->layout()->totalHeightForWidth(width));
        height = std::clamp(height, std::min(m_dialog->minimumHeight(), space.height()),
                            std::min(m_dialog->maximumHeight(), space.height()));
        m_dialog->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
        m_dialog->raise();
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize)
            place();
        if (watched == m_dialog && event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        if (m_cover)
            return;
        const AppTheme& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), withAlpha(theme.scheme.scrim, 0.32));
        if (!m_dialog)
            return;
        const QRectF card = QRectF(m_dialog->geometry());
        if (m_sheet) {
            // The sheet paints its own surface; an edge and a shadow set it off the page.
            painter.setPen(Qt::NoPen);
            const double r = theme.shapes.sheetRadius;
            for (int i = 1; i <= 8; ++i) {
                painter.setBrush(QColor(0, 0, 0, theme.isDark() ? 16 : 10));
                painter.drawRoundedRect(card.adjusted(-i, -i, i, r), r + i, r + i);
            }
            painter.setPen(QPen(theme.scheme.outlineVariant, 1));
            painter.setBrush(theme.scheme.surfaceContainerLow);
            painter.drawRoundedRect(card.adjusted(-0.5, -0.5, 0.5, r), r, r);
            return;
        }
        const double r = theme.shapes.dialogRadius;
        // A soft shadow: a few widening, fading outlines under the card.
        painter.setPen(Qt::NoPen);
        for (int i = 1; i <= 8; ++i) {
            painter.setBrush(QColor(0, 0, 0, theme.isDark() ? 14 : 9));
            painter.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), r + i, r + i);
        }
        painter.setBrush(theme.scheme.surfaceContainerHigh);
        painter.drawRoundedRect(card, r, r);
    }

    // A modal card: the page under it takes no click. A press beside a sheet dismisses it.
    void mousePressEvent(QMouseEvent* event) override {
        if (m_sheet && m_dialog && !m_dialog->geometry().contains(event->position().toPoint()))
            m_dialog->reject();
    }
    void mouseReleaseEvent(QMouseEvent*) override {}

private:
    // The focus is on the page under this open card (not in it, nor in a card opened over it).
    bool focusUnderCard() const {
        QWidget* now = QApplication::focusWidget();
        return m_dialog && m_dialog->isVisible() && m_lastInside && now != nullptr &&
               now->window() == window() && !underAnyScrim(now);
    }
    void takeFocusBack() {
        if (focusUnderCard() && m_lastInside->isVisible())
            m_lastInside->setFocus(Qt::OtherFocusReason);
    }

    // Inside this card or another one (a card opened over it keeps its own focus).
    static bool underAnyScrim(const QWidget* w) {
        for (; w != nullptr; w = w->parentWidget())
            if (dynamic_cast<const DialogScrim*>(w) != nullptr)
                return true;
        return false;
    }

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_lastInside; // the card's control that last held the focus
    bool m_sheet;
    bool m_cover;
};

// Whether `w` lies in a hosted dialog other than the one `own` holds.
bool insideOtherScrim(QWidget* w, QWidget* own) {
    for (; w != nullptr; w = w->parentWidget())
        if (w != own && dynamic_cast<DialogScrim*>(w) != nullptr)
            return true;
    return false;
}

// After a card closed: the focus goes back where it was before the card opened, or, when that
// control went meanwhile (its list built again), to the one in its place; unless a card opened
// right after this one holds it, or a page that came back took it.
void giveFocusBack(DialogScrim* scrim, QWidget* host) {
    QWidget* now = scrim->window()->focusWidget();
    if (insideOtherScrim(now, scrim))
        return;
    if (scrim->formerFocus && scrim->formerFocus->isVisible())
        scrim->formerFocus->setFocus(Qt::OtherFocusReason);
    else if (host != nullptr && (now == nullptr || !now->isVisible()))
        scrim->formerPlace.restoreIn(host);
    // The card was closed as often by the mouse as by a key: the focus back on the page shows its
    // ring (also where it lands a moment later), so that the next key acts where the teacher sees.
    QWidget* back = scrim->window()->focusWidget();
    revealFocus(back != nullptr && back->isVisible() ? back : nullptr);
}

// Dialogs with rounded corners drawn on a scrim of their own (frameless, see-through windows).
bool drawsOwnScrim(const QDialog* dialog) {
    return dialog->windowFlags().testFlag(Qt::FramelessWindowHint) &&
           dialog->testAttribute(Qt::WA_TranslucentBackground);
}

} // namespace

void markAsBottomSheet(QDialog* dialog) {
    dialog->setProperty(kSheetProperty, true);
}

void markAsWindowCover(QDialog* dialog) {
    dialog->setProperty(kSheetProperty, true);
    dialog->setProperty(kCoverProperty, true);
}

void hostDialogsIn(QWidget* root) {
    root->setProperty(kHostProperty, true);
}

bool hostDialog(QDialog* dialog, QWidget* context) {
    if (dialog == nullptr || context == nullptr ||
        (drawsOwnScrim(dialog) && !dialog->property(kSheetProperty).toBool()))
        return false;
    // The dialog root above the context, or (for a dialog made on the window) the one in its window.
    QWidget* window = context;
    while (window != nullptr && !window->property(kHostProperty).toBool())
        window = window->parentWidget();
    if (window == nullptr)
        for (QWidget* w : context->window()->findChildren<QWidget*>())
            if (w->property(kHostProperty).toBool() && w->isVisible()) {
                window = w;
                break;
            }
    if (window == nullptr || !window->isVisible())
        return false;
    QPointer<QWidget> formerParent = dialog->parentWidget();
    const Qt::WindowFlags formerFlags = dialog->windowFlags();
    // The control that opened the card, also when it is disabled while its action runs.
    QPointer<QWidget> formerFocus = focusHeldFor(window->focusWidget());
    FocusPlace formerPlace(window);
    // Asked right after another card closed (its scrim goes a moment later, and its hiding handed
    // the focus on to whatever came next): the focus goes back where that card took it from.
    for (QObject* child : window->children())
        if (auto* other = dynamic_cast<DialogScrim*>(child);
            other != nullptr && (!other->dialog() || !other->dialog()->isVisible())) {
            formerFocus = other->formerFocus;
            formerPlace = other->formerPlace;
            break;
        }
    auto* scrim = new DialogScrim(window, dialog);
    scrim->formerFocus = formerFocus;
    scrim->formerPlace = formerPlace;
    QPointer<QWidget> host = window;
    // The card is painted by the scrim; the dialog's own background stays clear, and what fills
    // its background inside (a scrolled body) takes the card's colour, not a band of another.
    dialog->setAutoFillBackground(false);
    if (!dialog->property(kCoverProperty).toBool())
        setThemeBackground(dialog, dialog->property(kSheetProperty).toBool()
                                       ? &ColorScheme::surfaceContainerLow
                                       : &ColorScheme::surfaceContainerHigh);
    dialog->setParent(scrim, Qt::SubWindow);
    dialog->installEventFilter(scrim);
    scrim->show();
    scrim->raise();
    QObject::connect(dialog, &QDialog::finished, scrim, [dialog, scrim, formerParent, formerFlags, host] {
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(0, scrim, [guard, scrim, formerParent, formerFlags, host] {
            // Back to its parent, hidden: the caller may still read it, then deletes it.
            if (guard) {
                guard->removeEventFilter(scrim);
                guard->hide();
                guard->setParent(formerParent, formerFlags);
            }
            scrim->deleteLater();
            giveFocusBack(scrim, host);
        });
    });
    // A dialog deleted before it finished takes its scrim along.
    QObject::connect(dialog, &QObject::destroyed, scrim, &QObject::deleteLater);
    scrim->place();
    return true;
}

bool isDialogHost(const QWidget* widget) {
    return dynamic_cast<const DialogScrim*>(widget) != nullptr;
}

QWidget* openDialogOf(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (auto* scrim = dynamic_cast<DialogScrim*>(w->parentWidget());
            scrim != nullptr && scrim->dialog() == w)
            return w;
    return nullptr;
}

QWidget* openDialogIn(QWidget* window) {
    if (window == nullptr)
        return nullptr;
    QWidget* top = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("dialog-scrim")))
        if (auto* scrim = dynamic_cast<DialogScrim*>(w);
            scrim != nullptr && scrim->isVisible() && scrim->dialog())
            top = scrim->dialog();
    return top;
}

QDialog* openSheetIn(QWidget* window) {
    QDialog* sheet = nullptr;
    for (QWidget* over = window; over != nullptr;) {
        QDialog* next = nullptr;
        for (QObject* child : over->children())
            if (auto* own = qobject_cast<QDialog*>(child);
                own != nullptr && own->isWindow() && own->isVisible() && drawsOwnScrim(own))
                next = own;
        if (next == nullptr) {
            next = qobject_cast<QDialog*>(openDialogIn(over));
            if (next != nullptr && !next->property(kSheetProperty).toBool())
                return nullptr;
        }
        if (next == nullptr)
            break;
        sheet = next;
        over = next;
    }
    return sheet;
}

} // namespace brevalo
