/*
 * Runs the introduction of a first start as a row of pages, the last of which stores the settings
 * and leaves for the app. Buttons, shortcuts and swipes turn pages through goTo(), which builds
 * missing pages, slides pictures of the old and new page over the stack, and updates dots, buttons
 * and focus. Starting or trying the demo marks the screen busy, writes names and the done flag in
 * one transaction, waits until the live settings show the flag, and then navigates. The screen may
 * disappear during those waits, so the coroutines hold guarded pointers to what they need
 * afterwards.
 */
#include "features/onboarding/onboarding_screen.h"

#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/attendance/attendance_style.h"
#include "features/settings/demo_group.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/widgets/animated_overlay.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace brevalo {

namespace {

QColor tinted(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Style sheets need this form for faint colours, since QColor::name() leaves the alpha out by
// default.
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A chip of one attendance state: its dot, a border of its colour and a faint fill.
QWidget* stateChip(const QString& text, AttendanceStatus status, QWidget* parent) {
    auto* chip = new QLabel(parent);
    chip->setTextFormat(Qt::RichText); // its dot is markup; the name is escaped
    // The colour is looked up inside the callback and not captured, so a change of theme gives the
    // chip its new colours.
    followTheme(chip, [text, status](QWidget* w) {
        const QColor c = attendanceColor(status);
        auto* label = static_cast<QLabel*>(w);
        label->setText(
            QStringLiteral("<span style=\"color:%1\">●</span>&nbsp;%2").arg(c.name(), text.toHtmlEscaped()));
        label->setStyleSheet(
            QStringLiteral("QLabel { border: 1px solid %1; background: %2; border-radius: 8px;"
                           " padding: 6px 12px; color: %3; }")
                .arg(rgba(tinted(c, 0.6)), rgba(tinted(c, 0.08)), currentTheme().scheme.onSurface.name()));
    });
    return chip;
}

} // namespace

OnboardingDots::OnboardingDots(int count, QWidget* parent) : QWidget(parent), m_count(count) {
    setObjectName(QStringLiteral("onboarding-dots"));
    m_animation = new QVariantAnimation(this);
    m_animation->setObjectName(QStringLiteral("onboarding-dots-animation"));
    m_animation->setDuration(kAnimationMs);
    // The animated value is no position but the share of the way, 0 to 1, from the weights in
    // m_from to those of the current page.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setCurrent(0);
}

// Calling it with the index already shown starts no animation but still sets the accessible name,
// which the constructor's call relies on.
void OnboardingDots::setCurrent(int index) {
    if (index != m_current) {
        // The dots go on from where they stand, also when a page is turned again mid-way.
        m_from = shownWeights();
        m_current = index;
        // A hidden row skips the animation; shownWeights() then takes the stopped state as arrived
        // and the dots jump to their place.
        if (isVisible()) {
            m_animation->stop();
            m_animation->start();
        }
    }
    setAccessibleName(catalan().onboardingPageLabel(index + 1, m_count));
    update();
}

// How far each dot is the current one: 1 for the wide, primary dot, 0 for a small one.
QList<double> OnboardingDots::shownWeights() const {
    const double t =
        m_animation->state() != QAbstractAnimation::Stopped ? m_animation->currentValue().toDouble() : 1.0;
    QList<double> weights;
    for (int i = 0; i < m_count; ++i) {
        const double target = i == m_current ? 1.0 : 0.0;
        // m_from is empty until the first turn, and a dot without a start value stands at its
        // target. A quarter of the way from dot 0 to dot 1 the weights are 1 + (0 - 1) * 0.25 =
        // 0.75 and 0.25.
        const double from = i < m_from.size() ? m_from[i] : target;
        weights << from + (target - from) * t;
    }
    return weights;
}

QSize OnboardingDots::sizeHint() const {
    // One wide dot of 24, the others 8, with gaps of 6: three dots need 24 + 16 + 12 = 52. The
    // weights add up to 1 during a turn too, so the row keeps this width while it moves.
    return QSize(24 + (m_count - 1) * 8 + (m_count - 1) * 6, 8);
}

void OnboardingDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const ColorScheme& s = currentTheme().scheme;
    qreal x = 0;
    const qreal y = (height() - 8) / 2.0;
    for (double weight : shownWeights()) {
        // Width and colour follow the same weight: 0 is a circle of 8 in the outline colour, 1 a
        // pill of 24 in the primary one, and 0.5 is 16 wide and half blended.
        const qreal w = 8 + 16 * weight;
        p.setBrush(AppColors::lerp(s.outline, s.primary, weight));
        p.drawRoundedRect(QRectF(x, y, w, 8), 4, 4);
        x += w + 6;
    }
}

namespace {

// Over the pages while they change: the page left slides out as the new one slides in.
class PageSlide : public AnimatedOverlay {
public:
    // Works on finished pictures, so the real pages underneath can already have changed places
    // when the slide starts.
    PageSlide(QWidget* pages, QPixmap from, QPixmap to, bool forward)
        : AnimatedOverlay(pages, {QStringLiteral("onboarding-page-slide"),
                                  QStringLiteral("onboarding-page-animation"),
                                  OnboardingScreen::kPageAnimationMs, QEasingCurve::OutCubic, 0.0, 1.0}),
          m_from(std::move(from)), m_to(std::move(to)), m_forward(forward) {}

protected:
    void paintFrame(QPainter& p, double progress) override {
        // The new page is already current below; without this fill it would show through
        // transparent parts of the pictures.
        p.fillRect(rect(), palette().color(QPalette::Window));
        // Both pictures move by the same shift and stay edge to edge. Forward at width 400 and
        // progress 0.25 the shift is -100: the old page stands at -100, the new one at 300.
        // Backward they stand at 100 and -300.
        const int shift = qRound(width() * progress) * (m_forward ? -1 : 1);
        const int incoming = m_forward ? width() : -width();
        p.drawPixmap(QPoint(shift, 0), m_from);
        p.drawPixmap(QPoint(incoming + shift, 0), m_to);
    }

private:
    QPixmap m_from, m_to;
    bool m_forward;
};

// Turns the pages by a swipe across them: a mouse or touch drag (the toolkit makes mouse events of
// an unused touch), or a horizontal scroll of a touchpad or a tilting wheel. It looks at the events
// before the page's own widgets, which would take them for themselves (a scroll area its wheel).
class PageSwipe : public QObject {
public:
    // A drag this far across, more across than down, turns a page.
    static constexpr int kDragDistance = 48;
    // A horizontal scroll this far turns a page, once per gesture.
    static constexpr int kScrollPixels = 60;
    // angleDelta() counts eighths of a degree, so 120 is a turn of 15 degrees, the usual notch of
    // a wheel.
    static constexpr int kScrollAngle = 120;
    // Scroll events further apart than this belong to two gestures.
    static constexpr quint64 kGestureGapMs = 250;

    // Being a child of the pages, the filter goes when they do, and Qt then drops it from the
    // application.
    PageSwipe(QWidget* pages, std::function<void(int step)> turn)
        : QObject(pages), m_pages(pages), m_turn(std::move(turn)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, this sees the events of the whole program, so the type is
        // tested before the costlier cast and ancestor check.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        // Mouse events also pass through the native window object, which is no widget and fails
        // the cast; events outside the pages go on untouched.
        if (widget == nullptr || !(widget == m_pages || m_pages->isAncestorOf(widget)))
            return false;
        if (event->type() == QEvent::Wheel)
            return wheel(static_cast<QWheelEvent*>(event));
        return mouse(widget, static_cast<QMouseEvent*>(event));
    }

private:
    bool mouse(QWidget* widget, QMouseEvent* event) {
        const QPointF at = event->globalPosition();
        // A press is noted but passed on, since it may still become a click. One that a widget
        // ignores climbs to its parents and arrives here again for them; a button accepts it, so
        // m_target stays the button.
        if (event->type() == QEvent::MouseButtonPress) {
            // A drag in a text field selects its text.
            m_pressed = event->button() == Qt::LeftButton && qobject_cast<QLineEdit*>(widget) == nullptr;
            m_swiping = false;
            m_from = at;
            m_target = widget;
            return false;
        }
        if (!m_pressed)
            return false;
        const QPointF moved = at - m_from;
        // The drag must go more than twice as far across as down: 60 across and 25 down counts, 60
        // and 30 does not.
        const bool across =
            std::abs(moved.x()) >= kDragDistance && std::abs(moved.x()) > 2 * std::abs(moved.y());
        if (event->type() == QEvent::MouseMove) {
            // A move without the left button means the release was never seen here, so the drag is
            // forgotten.
            if (!(event->buttons() & Qt::LeftButton)) {
                m_pressed = false;
                return false;
            }
            if (!m_swiping && across) {
                // From here the drag is the pager's: a button pressed at its start is not clicked.
                m_swiping = true;
                if (auto* button = qobject_cast<QAbstractButton*>(m_target.data()))
                    button->setDown(false);
            }
            // Moves reach the widgets until the drag is recognised; after that they are swallowed
            // up to the release, even if the pointer wanders back.
            return m_swiping;
        }
        if (event->button() != Qt::LeftButton)
            return false;
        m_pressed = false;
        if (!m_swiping)
            return false;
        m_swiping = false;
        // The distance is measured again at the release: dragging back before letting go turns
        // nothing. The release is swallowed either way, so nothing under it is clicked. A drag to
        // the left, with negative x, shows the next page.
        if (across)
            m_turn(moved.x() < 0 ? 1 : -1);
        return true;
    }

    bool wheel(QWheelEvent* event) {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        // Touchpads usually report pixels and plain wheels just angles. Pixels are preferred when
        // present, and the choice also decides which threshold applies below.
        const bool byPixels = !pixels.isNull();
        const QPoint delta = byPixels ? pixels : angle;
        if (std::abs(delta.x()) <= std::abs(delta.y()))
            return false; // up and down scroll the page
        const quint64 now = event->timestamp();
        // A new gesture starts at an explicit begin, after a pause, or when the timestamp runs
        // backwards. Devices that send no phases are covered by the pause alone.
        if (event->phase() == Qt::ScrollBegin || now - m_lastScroll > kGestureGapMs || now < m_lastScroll) {
            m_scrolled = 0;
            m_scrollTurned = false;
        }
        m_lastScroll = now;
        // The rest of a gesture that has turned a page, such as its momentum, is swallowed. It
        // still renews m_lastScroll above, so a long tail cannot pass for a second gesture.
        if (m_scrollTurned)
            return true;
        m_scrolled += delta.x();
        // With pixel deltas of -25 the sum goes -25, -50, -75; the third event passes 60 and turns
        // to the next page once.
        if (std::abs(m_scrolled) >= (byPixels ? kScrollPixels : kScrollAngle)) {
            m_scrollTurned = true;
            // Scrolling towards the right (a negative delta) shows the next page, as a scroll bar would.
            m_turn(m_scrolled < 0 ? 1 : -1);
        }
        // Sideways scrolling below the threshold is swallowed too, so the page's scroll area does
        // not react to it.
        return true;
    }

    QWidget* m_pages;
    std::function<void(int)> m_turn;
    // Guarded because the pressed widget may be deleted before the drag is recognised.
    QPointer<QWidget> m_target;
    QPointF m_from;
    bool m_pressed = false;
    bool m_swiping = false;
    quint64 m_lastScroll = 0;
    int m_scrolled = 0;
    bool m_scrollTurned = false;
};

} // namespace

OnboardingScreen::OnboardingScreen(AppScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("onboarding-screen"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->addStretch(1);
    m_skip = pushButton(QStringLiteral("Omet"), {.kind = ButtonKind::text, .minHeight = 40}, this,
                        QStringLiteral("onboarding-skip"));
    connect(m_skip, &QPushButton::clicked, this, [this] { goTo(kPages - 1); });
    top->addWidget(m_skip);
    column->addLayout(top);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("onboarding-pages"));
    // The later pages are built when first turned to: a first start shows only this one.
    m_pages->addWidget(attendancePage());
    column->addWidget(m_pages, 1);
    // Owned by the pages, so no pointer is kept. Steps past either end are harmless, as goTo()
    // clamps them.
    new PageSwipe(m_pages, [this](int step) { goTo(currentPage() + step); });

    auto* bottom = new QHBoxLayout();
    m_dots = new OnboardingDots(kPages, this);
    bottom->addWidget(m_dots, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    m_next = pushButton(QStringLiteral("Següent"),
                        {.kind = ButtonKind::filled, .symbol = QStringLiteral("arrow_forward")}, this,
                        QStringLiteral("onboarding-next"));
    connect(m_next, &QPushButton::clicked, this, [this] { goTo(currentPage() + 1); });
    bottom->addWidget(m_next);
    column->addLayout(bottom);
    addPageKeys();
    // Comes after the buttons, the dots and the pages are made, since it uses them all.
    refresh();
    m_next->setFocus();
}

int OnboardingScreen::currentPage() const {
    return m_pages->currentIndex();
}

void OnboardingScreen::goTo(int page) {
    const int shown = std::clamp(page, 0, kPages - 1);
    // The page must be in the stack before setCurrentIndex(), which ignores an index that does not
    // exist.
    buildPages(shown);
    const int before = m_pages->currentIndex();
    // The page that leaves is drawn as it stood; the one that comes is laid out and drawn once
    // it is current, under the slide, which goes when it has moved in.
    QPixmap leaving;
    // The picture stays null when the page does not change or is not on screen, and that skips the
    // slide below.
    if (shown != before && m_pages->isVisible())
        leaving = m_pages->currentWidget()->grab();
    // A slide still running from a quick earlier turn is dropped here. This has to come before the
    // new one is made, which carries the same name and would be found as well.
    for (auto* slide :
         m_pages->findChildren<QWidget*>(QStringLiteral("onboarding-page-slide"), Qt::FindDirectChildrenOnly))
        slide->deleteLater();
    m_pages->setCurrentIndex(shown);
    if (!leaving.isNull()) {
        QWidget* coming = m_pages->currentWidget();
        // A page just built has not been through the event loop, so its size and layout are forced
        // here; otherwise it would be grabbed unfinished.
        coming->setGeometry(m_pages->contentsRect());
        if (coming->layout())
            coming->layout()->activate();
        new PageSlide(m_pages, leaving, coming->grab(), shown > before);
    }
    // Goes before the focus is set: it hides or shows m_next, and hiding a focused button would
    // move the focus elsewhere.
    refresh();
    if (currentPage() == kPages - 1 && m_teacher)
        m_teacher->setFocus();
    else
        m_next->setFocus();
}

void OnboardingScreen::addPageKeys() {
    // Page Up and Page Down turn the pages from anywhere on the screen, before a scrolling page
    // takes them; the arrows too, unless a text field wants them for its cursor.
    const auto turn = [this](QKeySequence keys, int step, const QString& name) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(name);
        // The shortcuts work while the focus is on this screen or a widget inside it. The focused
        // widget is asked first, and a line edit claims the left and right arrows for itself.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { goTo(currentPage() + step); });
    };
    turn(QKeySequence(Qt::Key_PageDown), 1, QStringLiteral("onboarding-page-down"));
    turn(QKeySequence(Qt::Key_PageUp), -1, QStringLiteral("onboarding-page-up"));
    turn(QKeySequence(Qt::Key_Right), 1, QStringLiteral("onboarding-right"));
    turn(QKeySequence(Qt::Key_Left), -1, QStringLiteral("onboarding-left"));
}

void OnboardingScreen::refresh() {
    const bool last = currentPage() == kPages - 1;
    m_skip->setVisible(!last);
    m_next->setVisible(!last);
    m_dots->setCurrent(currentPage());
}

// The common frame of the pages. `extra` may be null; otherwise it is moved into the page, so
// callers can build it without a parent. The equal stretches above and below centre the content
// when there is room, and the scroll area takes over when there is not.
QWidget* OnboardingScreen::page(const QString& symbol, std::function<QColor()> color, const QString& title,
                                const QString& body, QWidget* extra) {
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 24, 8, 24);
    column->setSpacing(16);
    column->addStretch(1);
    auto* icon = new QLabel(content);
    icon->setFixedSize(112, 112);
    icon->setAlignment(Qt::AlignCenter);
    // `color` may be the theme's: asked again on a change of theme.
    followTheme(icon, [symbol, color = std::move(color)](QWidget* w) {
        const QColor c = color();
        static_cast<QLabel*>(w)->setPixmap(symbolIcon(symbol, c, 56).pixmap(56, 56));
        // The radius is half of the fixed 112, which makes the background a circle.
        w->setStyleSheet(
            QStringLiteral("QLabel { border-radius: 56px; background: %1; }").arg(rgba(tinted(c, 0.12))));
    });
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(textLabel(
        title, {.style = &TextStyles::headlineSmall, .bold = true, .alignment = Qt::AlignHCenter}, content));
    column->addWidget(textLabel(body,
                                {.style = &TextStyles::bodyLarge,
                                 .color = &ColorScheme::onSurfaceVariant,
                                 .alignment = Qt::AlignHCenter},
                                content));
    if (extra) {
        extra->setParent(content);
        column->addWidget(extra);
    }
    column->addStretch(1);
    scroll->setWidget(new MaxWidth(content, MaxWidth::kNarrowForm));
    return scroll;
}

QWidget* OnboardingScreen::attendancePage() {
    auto* chips = new QWidget();
    auto* row = new QHBoxLayout(chips);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(stateChip(QStringLiteral("Present"), AttendanceStatus::present, chips));
    row->addWidget(stateChip(QStringLiteral("Falta"), AttendanceStatus::absent, chips));
    row->addWidget(stateChip(QStringLiteral("Retard"), AttendanceStatus::late, chips));
    row->addStretch(1);
    return page(
        QStringLiteral("touch_app"), [] { return attendanceColor(AttendanceStatus::present); },
        QStringLiteral("Passa llista d'un toc"),
        QStringLiteral(
            "Toca cada alumne: un toc és present, dos són falta i tres, retard. Amb «Tots presents» "
            "acabes en un moment."),
        chips);
}

QWidget* OnboardingScreen::gradesPage() {
    auto* card = new Card();
    // The non-breaking spaces keep a number and its percent sign on one line.
    card->contentLayout()->addWidget(
        textLabel(QStringLiteral("Exàmens 50\u00a0% · Treballs 30\u00a0% · Actitud 20\u00a0%"),
                  {.alignment = Qt::AlignHCenter}, card));
    return page(
        QStringLiteral("calculate"), [] { return currentTheme().scheme.primary; },
        QStringLiteral("Les notes es calculen soles"),
        QStringLiteral("Defineix la fórmula un cop (exàmens, treballs, actitud…) i l'app calcula la nota de "
                       "cada trimestre, amb el nivell NA, AS, AN o AE."),
        card);
}

// Fills m_teacher, m_school and the buttons used by setBusy() and finish(), so the page has to be
// built before either touches them.
QWidget* OnboardingScreen::privacyPage() {
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        textLabel(QStringLiteral("Per als informes (opcional)"), {.style = &TextStyles::titleSmall}, form));
    auto* teacher = new TextField(QStringLiteral("Nom del docent"), form);
    teacher->setObjectName(QStringLiteral("onboarding-teacher"));
    teacher->setLeadingSymbol(QStringLiteral("person"));
    m_teacher = teacher;
    auto* school = new TextField(QStringLiteral("Centre"), form);
    school->setObjectName(QStringLiteral("onboarding-school"));
    school->setLeadingSymbol(QStringLiteral("school"));
    m_school = school;
    connect(m_teacher, &QLineEdit::returnPressed, m_school, qOverload<>(&QWidget::setFocus));
    column->addWidget(m_teacher);
    column->addWidget(m_school);
    column->addWidget(textLabel(QStringLiteral("Surten als informes en PDF."),
                                {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                form));
    m_start =
        pushButton(QStringLiteral("Comença"), {.kind = ButtonKind::filled, .symbol = QStringLiteral("check")},
                   form, QStringLiteral("onboarding-start"));
    m_demo = pushButton(QStringLiteral("Prova-ho amb dades de demostració"),
                        {.kind = ButtonKind::outlined, .symbol = QStringLiteral("science")}, form,
                        QStringLiteral("onboarding-demo"));
    m_restore = pushButton(QStringLiteral("Ja tens una còpia de seguretat? Restaura-la"),
                           {.kind = ButtonKind::text, .symbol = QStringLiteral("settings_backup_restore")},
                           form, QStringLiteral("onboarding-restore"));
    // The spinner is a child of the button without a layout; setBusy() places it by hand.
    m_startSpinner = new Spinner(m_start);
    m_startSpinner->setObjectName(QStringLiteral("onboarding-start-spinner"));
    m_startSpinner->setFixedSize(28, 28);
    m_startSpinner->hide();
    column->addWidget(m_start);
    column->addWidget(m_demo);
    column->addWidget(m_restore);
    connect(m_start, &QPushButton::clicked, this, [this] { runDetached(start()); });
    connect(m_demo, &QPushButton::clicked, this, [this] { runDetached(tryDemo()); });
    connect(m_restore, &QPushButton::clicked, this,
            [this] { runDetached(pushShowingSnack(this, location::settingsBackup())); });
    return page(
        QStringLiteral("lock"),
        [] {
            const ColorScheme& s = currentTheme().scheme;
            // A theme without a tertiary colour falls back to the secondary one.
            return s.tertiary.isValid() ? s.tertiary : s.secondary;
        },
        QStringLiteral("Tu custodies les dades"),
        QStringLiteral(
            "Les dades dels alumnes es desen en aquest aparell, com a la teva llibreta de paper, i, "
            "si connectes la sincronia, també al teu Google Drive. No passen per cap servidor nostre, "
            "i no hi ha anuncis ni analítiques."),
        form);
}

// Pages are appended in order, so the count is the index of the next one: from a single page,
// buildPages(2) adds the grades and then the privacy page. `last` must stay below kPages, or a
// second privacy page would replace the stored field pointers.
void OnboardingScreen::buildPages(int last) {
    while (m_pages->count() <= last)
        m_pages->addWidget(m_pages->count() == 1 ? gradesPage() : privacyPage());
}

void OnboardingScreen::setBusy(bool busy) {
    // Starting works from any page: the buttons it disables are on the last.
    buildPages(kPages - 1);
    m_busy = busy;
    m_start->setEnabled(!busy);
    m_demo->setEnabled(!busy);
    m_restore->setEnabled(!busy);
    // While busy a small spinner stands where the label was.
    if (busy) {
        // The icon is kept here for the way back, so calls with true and false must alternate; a
        // second true would store the emptied icon.
        m_startIcon = m_start->icon();
        m_start->setIcon(QIcon());
        m_start->setText(QString());
        m_startSpinner->move((m_start->width() - m_startSpinner->width()) / 2,
                             (m_start->height() - m_startSpinner->height()) / 2);
    } else {
        m_start->setIcon(m_startIcon);
        // Must be the same label as in privacyPage().
        m_start->setText(QStringLiteral("Comença"));
    }
    m_startSpinner->setVisible(busy);
}

QCoro::Task<void> OnboardingScreen::finish() {
    // Fetched before the first wait, because the screen and its m_scope may be gone afterwards.
    QPointer<Live<AppSettings>> live = &m_scope.settings();
    const QString teacher = m_teacher->text().trimmed();
    const QString school = m_school->text().trimmed();
    // Names and flag are stored together or not at all. The lambda holds copies of the texts, and
    // an empty field is not written, so a name stored earlier stays.
    auto writing = m_scope.database().transaction([teacher, school](Db& db) {
        if (!teacher.isEmpty())
            SettingsRepository::setValue(db, settingKey::teacherName, teacher);
        if (!school.isEmpty())
            SettingsRepository::setValue(db, settingKey::schoolName, school);
        SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
    });
    co_await writing;
    // Still works when the screen has gone meanwhile, as it uses its parameter and no member.
    auto waiting = waitUntilOnboarded(live);
    co_await waiting;
}

QCoro::Task<void> OnboardingScreen::waitUntilOnboarded(QPointer<Live<AppSettings>> live) {
    // The wait ends after three seconds without an error, and the caller then navigates anyway.
    const QDeadlineTimer deadline(3000);
    // The router reads the same settings: going on before it sees the flag would lead back here.
    while (live && !(live->value() && live->value()->onboardingDone) && !deadline.hasExpired()) {
        // Other settings emit the signal too, so the loop tests the flag again after each one. The
        // timeout is what is left of the total: after a change at 1 s the next wait lasts at most
        // 2 s.
        auto changed =
            qCoro(live.data(), &LiveBase::changed, std::chrono::milliseconds(deadline.remainingTime()));
        co_await changed;
    }
}

QCoro::Task<void> OnboardingScreen::start() {
    QPointer<OnboardingScreen> self(this);
    // Once the flag is stored the router leaves this page by itself; the navigation still goes on.
    QPointer<Router> router = Router::of(this);
    // Builds the last page if needed, so finish() finds its text fields even when started from an
    // earlier page.
    setBusy(true);
    try {
        auto finishing = finish();
        co_await finishing;
        if (router)
            router->go(location::home());
    } catch (...) {
        // The screen is given back for another try on failure alone; after success it stays busy
        // until it is left.
        if (self) {
            showSnack(this,
                      catalan().settingsActionFailed(friendlyError(std::current_exception(), catalan())));
            setBusy(false);
        }
    }
}

QCoro::Task<void> OnboardingScreen::tryDemo() {
    QPointer<OnboardingScreen> self(this);
    QPointer<Router> router = Router::of(this);
    AppScope& scope = m_scope;
    setBusy(true);
    try {
        // The demo group comes before the flag: if loading fails, the onboarding is not marked as
        // done and can be repeated.
        auto loading = loadDemoGroup(scope);
        const qint64 groupId = co_await loading;
        // finish() reads the text fields, so without the screen it cannot run; the flag then stays
        // unset and no navigation follows.
        if (!self)
            co_return;
        auto finishing = finish();
        co_await finishing;
        if (router)
            router->go(location::group(groupId));
    } catch (...) {
        if (self) {
            showSnack(this,
                      catalan().settingsActionFailed(friendlyError(std::current_exception(), catalan())));
            setBusy(false);
        }
    }
}

} // namespace brevalo
