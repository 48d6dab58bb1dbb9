/*
 * Provides what a page shows when it has no content yet, has failed or is empty: a centred notice,
 * a turning spinner, and a stack that switches between spinner, error and data. AsyncValueView
 * keeps one spinner page for its whole life, while each new error or data page joins the stack and
 * the one it replaces is deleted later. The error page is itself an EmptyState with the retry
 * button as its action. showError stores the exception so that setOnRetry can rebuild that page
 * when the callback changes while it is on show.
 */
#include "ui/widgets/empty_state.h"

#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/desktop_conventions.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The icon in a 96-pixel circle of the primary container colour.
class IconCircle : public QWidget {
public:
    IconCircle(AppIcon icon, QWidget* parent) : QWidget(parent), m_icon(icon) { setFixedSize(96, 96); }
    IconCircle(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)) {
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.primaryContainer);
        painter.drawEllipse(QRectF(rect()));
        // A symbol wins over m_icon; the AppIcon constructor leaves the symbol empty. The 44-pixel
        // picture starts at 26 because (96 - 44) / 2 = 26.
        if (m_symbol.isEmpty())
            paintIcon(&painter, m_icon, QRectF(26, 26, 44, 44), s.onPrimaryContainer);
        else
            paintSymbol(&painter, m_symbol, QRectF(26, 26, 44, 44), s.onPrimaryContainer);
    }

private:
    AppIcon m_icon = AppIcon::inbox;
    QString m_symbol;
};

} // namespace

EmptyState::EmptyState(AppIcon icon, const QString& title, std::optional<QString> message, QWidget* action,
                       QWidget* parent)
    : QScrollArea(parent) {
    build(new IconCircle(icon, nullptr), title, message, action);
}

EmptyState::EmptyState(const QString& symbol, const QString& title, std::optional<QString> message,
                       QWidget* action, QWidget* parent)
    : QScrollArea(parent) {
    build(new IconCircle(symbol, nullptr), title, message, action);
}

void EmptyState::build(QWidget* icon, const QString& title, const std::optional<QString>& message,
                       QWidget* action) {
    const AppTheme& theme = currentTheme();
    setObjectName(QStringLiteral("empty-state"));
    setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the viewport, so that the stretches above and below the column can
    // centre it, and scroll once its minimum height no longer fits.
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
    viewport()->setAutoFillBackground(false);

    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = new QWidget(page);
    m_column = column;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    m_title = new QLabel(title, column);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("empty-title"));
    m_title->setFont(theme.text.titleLarge);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_message = new QLabel(message.value_or(QString()), column);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("empty-message"));
    m_message->setFont(theme.text.bodyMedium);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    setThemeTextColor(m_message, &ColorScheme::onSurfaceVariant);
    // The label is hidden rather than left out, so m_message can be used without a null check and
    // message() can tell an absent message by its visibility.
    m_message->setVisible(message.has_value());
    layout->addWidget(m_message);
    if (action != nullptr) {
        layout->addSpacing(8);
        // The layout makes the action a child of the column, so it is deleted along with this
        // view.
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    setWidget(page);
    // QScrollArea paints its widget's background; the state sits on whatever is behind it.
    page->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

// Word-wrapped texts only get their true height for a known width: give the column its width
// (at most 420) and the height its texts need at that width.
void EmptyState::fitColumn() {
    // The 48 is the page's left and right margin of 24 each. A viewport of 600 gives min(420, 552)
    // = 420, one of 360 gives 312, and one narrower than 48 gives 0 instead of a negative width.
    const int width = std::max(0, std::min(420, viewport()->width() - 48));
    m_column->setFixedWidth(width);
    const int height = m_column->layout()->heightForWidth(width);
    // heightForWidth answers -1 when nothing in the layout depends on the width; the size hint
    // serves then.
    m_column->setFixedHeight(height >= 0 ? height : m_column->sizeHint().height());
}

void EmptyState::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A scroll bar that appears after this narrows the viewport, which brings another resize event
    // and fits the column again.
    fitColumn();
}

QString EmptyState::title() const {
    return m_title->text();
}
QString EmptyState::message() const {
    // isVisibleTo tells whether the label would show along with this view, so the message is
    // reported even before the page is on screen.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

// ---- AsyncValueView -----------------------------------------------------------------------------

AsyncValueView::AsyncValueView(QWidget* parent) : QStackedWidget(parent) {
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("async-loading"));
    auto* layout = new QVBoxLayout(m_loading);
    layout->addWidget(new Spinner(m_loading), 0, Qt::AlignCenter);
    addWidget(m_loading);
    setCurrentWidget(m_loading);
}

void AsyncValueView::setOnRetry(std::function<void()> onRetry) {
    m_onRetry = std::move(onRetry);
    // The button is created together with the error page, so a callback set or cleared while an
    // error shows needs the page rebuilt.
    if (m_state == State::error)
        rebuildError();
}

void AsyncValueView::setOnRetryAfresh(std::function<void()> drop, std::function<void()> subscribe) {
    setOnRetry([this, drop = std::move(drop), subscribe = std::move(subscribe)] {
        drop();
        showLoading();
        QPointer<AsyncValueView> self(this);
        // The timers get their own copy of subscribe, so it survives a setOnRetry that replaces
        // the stored callback meanwhile. With the view as their context, a pending call is dropped
        // if the view is deleted first.
        QTimer::singleShot(0, this, [self, subscribe] {
            QTimer::singleShot(0, self, [self, subscribe] {
                if (self)
                    subscribe();
            });
        });
    });
}

void AsyncValueView::showLoading(bool keepsPrevious) {
    // m_data is a QPointer, so a view deleted elsewhere counts as no previous value. After an
    // error the spinner shows even with keepsPrevious.
    if (keepsPrevious && m_data && m_state == State::data)
        return;
    m_state = State::loading;
    setCurrentWidget(m_loading);
}

void AsyncValueView::showError(std::exception_ptr error) {
    m_lastError = std::move(error);
    m_state = State::error;
    rebuildError();
}

void AsyncValueView::rebuildError() {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    QPushButton* retry = nullptr;
    if (m_onRetry) {
        retry = new QPushButton(QStringLiteral("Torna-ho a provar"));
        retry->setObjectName(QStringLiteral("async-retry"));
        setButtonKind(retry, ButtonKind::outlined);
        followTheme(retry, [](QWidget* w) {
            static_cast<QPushButton*>(w)->setIcon(
                makeIcon(AppIcon::refresh, currentTheme().scheme.primary, 20));
        });
        retry->setMinimumSize(48, 48);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_onRetry)
                m_onRetry();
        });
    }
    auto* view = new EmptyState(AppIcon::error, QStringLiteral("Alguna cosa no ha anat bé"),
                                l10n.commonErrorDetail(friendlyError(FailureRef(m_lastError), l10n)), retry);
    view->setObjectName(QStringLiteral("async-error"));
    // This can be reached from a click on the old page's own retry button, which must outlive its
    // signal, so the page is deleted only once control is back in the event loop.
    if (m_error)
        m_error->deleteLater();
    m_error = view;
    addWidget(view);
    setCurrentWidget(view);
}

void AsyncValueView::showData(QWidget* view) {
    // A view built again under the focus keeps the teacher's place in it.
    const FocusPlace place(m_data != view ? m_data.data() : nullptr);
    // Only a different view replaces the old one. When the same view is passed again it is kept,
    // and the indexOf check below stops it from being added twice.
    if (m_data && m_data != view)
        m_data->deleteLater();
    m_data = view;
    if (indexOf(view) < 0)
        addWidget(view);
    m_state = State::data;
    setCurrentWidget(view);
    place.restoreIn(view);
}

// ---- Spinner ------------------------------------------------------------------------------------

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(40, 40);
    setAccessibleName(QStringLiteral("Carregant"));
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(currentTheme().scheme.primary, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negated angle turns
    // the arc clockwise. The 270 degrees leave a quarter open, and the inset keeps the 4-pixel pen
    // inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer)
        return;
    // Steps of 12 degrees make a full turn in 30 ticks, about half a second at 16 ms each.
    m_angle = (m_angle + 12) % 360;
    update();
}

void Spinner::showEvent(QShowEvent*) {
    // The timer runs only between show and hide, so a spinner on a covered page causes no
    // wake-ups. An id of 0 means no timer, and the check keeps a second show event from starting
    // another.
    if (m_timer == 0)
        m_timer = startTimer(16);
}

void Spinner::hideEvent(QHideEvent*) {
    if (m_timer != 0)
        killTimer(m_timer);
    m_timer = 0;
}

} // namespace brevalo
