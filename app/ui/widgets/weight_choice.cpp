/*
 * Lets the user pick a weight from three preset chips or type another one, and keeps a shared
 * TextController as the single source of the value. Chips and field write their text to the
 * controller, whose textChanged signal runs rebuild(), which derives the whole display from that
 * text, m_custom and the validation state. m_custom alone decides whether the field is open, so a
 * typed 2 does not jump to the preset chip. A separate path, from eventFilter() through a timer to
 * revealField(), keeps the focused field in view when the window changes size.
 */
#include "ui/widgets/weight_choice.h"

#include "base/format.h"
#include "ui/desktop_conventions.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/text_field.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace brevalo {

QString weightLevelName(WeightLevel level) {
    switch (level) {
    case WeightLevel::normal:
        return QStringLiteral("normal");
    case WeightLevel::twice:
        return QStringLiteral("twice");
    case WeightLevel::thrice:
        return QStringLiteral("thrice");
    case WeightLevel::half:
        return QStringLiteral("half");
    case WeightLevel::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the enum, since the switch covers each named level.
    return QStringLiteral("other");
}

// Compares with a tolerance of 1e-9, so 2.0000000001 still counts as twice while 2.001 is other.
// NaN fails each comparison and ends as other too.
WeightLevel weightLevelOf(std::optional<double> weight) {
    if (!weight)
        return WeightLevel::other;
    const double w = *weight;
    if (std::abs(w - 1) < 1e-9)
        return WeightLevel::normal;
    if (std::abs(w - 2) < 1e-9)
        return WeightLevel::twice;
    if (std::abs(w - 3) < 1e-9)
        return WeightLevel::thrice;
    if (std::abs(w - 0.5) < 1e-9)
        return WeightLevel::half;
    return WeightLevel::other;
}

// Half has a level but no chip of its own, so 0.5 is not a preset and opens the free field.
bool isPresetWeight(std::optional<double> weight) {
    const WeightLevel level = weightLevelOf(weight);
    return level == WeightLevel::normal || level == WeightLevel::twice || level == WeightLevel::thrice;
}

// ---- TextController -----------------------------------------------------------------------------

TextController::TextController(QString text, QObject* parent) : QObject(parent), m_text(std::move(text)) {}

// Staying silent on an unchanged text stops the controller and its listeners from answering each
// other in a loop.
void TextController::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}

// ---- MarkedChoiceChip ---------------------------------------------------------------------------

MarkedChoiceChip::MarkedChoiceChip(const QString& label, bool selected, QWidget* parent)
    : QRadioButton(label, parent) {
    // Qt refuses to uncheck the checked button of an auto-exclusive group, which would defeat
    // rebuild(), as it sets each chip on or off by itself.
    setAutoExclusive(false);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(currentTheme().text.labelLarge);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // clicked fires for a press but not for setChecked(), so a selection made by rebuild() does
    // not come back as a user's choice.
    connect(this, &QAbstractButton::clicked, this, &MarkedChoiceChip::selectedPressed);
}

void MarkedChoiceChip::setSelected(bool selected) {
    if (selected != isChecked())
        setChecked(selected);
}

QSize MarkedChoiceChip::sizeHint() const {
    // The pill is 36 high; the widget keeps 48 so the whole tap area reaches the chip.
    return QSize(fontMetrics().horizontalAdvance(text()) + 2 * 16, 48);
}

// The whole widget takes the press, including the strips above and below the painted pill.
bool MarkedChoiceChip::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void MarkedChoiceChip::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    const bool selected = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a height of 48 this leaves 48 - 13 = 35, and the 1-pixel border, half of it outside the
    // rectangle, brings the pill to 36. The half pixels also keep that border sharp under
    // antialiasing.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 6.5, -0.5, -6.5);
    QColor fill = selected ? s.primaryContainer : QColor(Qt::transparent);
    const QColor ink = selected ? s.primary : s.onSurface;
    // An unselected chip has no fill to blend with, so it gets a thin veil of the ink colour; a
    // selected one mixes the ink into its container colour. Pressed is tested first because a
    // pressed chip is usually under the mouse as well.
    if (isDown())
        fill = fill.alpha() == 0 ? withAlpha(ink, 0.12) : AppColors::lerp(fill, ink, 0.12);
    else if (underMouse())
        fill = fill.alpha() == 0 ? withAlpha(ink, 0.08) : AppColors::lerp(fill, ink, 0.08);
    painter.setBrush(fill);
    QColor border = selected ? s.primary : s.outlineVariant;
    if (!selected && theme.isDark())
        border = s.outline;
    painter.setPen(QPen(hasFocus() ? s.primary : border, hasFocus() ? 2 : 1));
    painter.drawRoundedRect(pill, theme.shapes.chipRadius, theme.shapes.chipRadius);
    painter.setPen(isEnabled() ? ink : withAlpha(s.onSurface, 0.38));
    painter.setFont(font());
    painter.drawText(pill, Qt::AlignCenter, text());
}

// ---- WeightChoice -------------------------------------------------------------------------------

namespace {

// Stands in the sentence line whenever there is no valid weight to describe.
const QString kHint = QStringLiteral("0,5 = la meitat · 4 = el quàdruple");

} // namespace

// The widgets and their connections come first, then the controller, and last the starting mode
// and validation state. The closing rebuild() is needed because the one inside setController()
// runs before m_custom is settled, and a null controller skips that one.
WeightChoice::WeightChoice(TextController* controller, Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("weight-choice"));
    const AppTheme& theme = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* label = new QLabel(m_options.label, this);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("weight-label"));
    label->setFont(theme.text.titleSmall);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto* chips = new QWidget(this);
    choiceGroup(chips);
    auto* flow = new FlowLayout(chips, 8);
    m_normal = new MarkedChoiceChip(QStringLiteral("Normal"), false, chips);
    m_twice = new MarkedChoiceChip(QStringLiteral("El doble"), false, chips);
    m_thrice = new MarkedChoiceChip(QStringLiteral("El triple"), false, chips);
    m_other = new MarkedChoiceChip(QStringLiteral("Un altre valor"), false, chips);
    m_normal->setObjectName(QStringLiteral("weight-normal"));
    m_twice->setObjectName(QStringLiteral("weight-twice"));
    m_thrice->setObjectName(QStringLiteral("weight-thrice"));
    m_other->setObjectName(QStringLiteral("weight-other"));
    for (QWidget* chip : {m_normal, m_twice, m_thrice, m_other})
        flow->addWidget(chip);
    layout->addWidget(chips);
    connect(m_normal, &MarkedChoiceChip::selectedPressed, this,
            [this] { choosePreset(WeightLevel::normal, 1); });
    connect(m_twice, &MarkedChoiceChip::selectedPressed, this,
            [this] { choosePreset(WeightLevel::twice, 2); });
    connect(m_thrice, &MarkedChoiceChip::selectedPressed, this,
            [this] { choosePreset(WeightLevel::thrice, 3); });
    connect(m_other, &MarkedChoiceChip::selectedPressed, this, &WeightChoice::chooseOther);

    m_fieldArea = new QWidget(this);
    auto* fieldLayout = new QVBoxLayout(m_fieldArea);
    fieldLayout->setContentsMargins(0, 4, 0, 0);
    fieldLayout->setSpacing(2);
    // The label stays readable above the number once the field holds one.
    m_field = new TextField(QStringLiteral("Vegades"), m_fieldArea);
    m_field->setObjectName(m_options.fieldKey.isEmpty() ? QStringLiteral("weight-field")
                                                        : m_options.fieldKey);
    m_field->setAccessibleName(QStringLiteral("Vegades"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setMaximumWidth(240);
    fieldLayout->addWidget(m_field);
    m_fieldError = new QLabel(m_fieldArea);
    m_fieldError->setTextFormat(Qt::PlainText);
    m_fieldError->setObjectName(QStringLiteral("weight-field-error"));
    m_fieldError->setFont(theme.text.bodySmall);
    m_fieldError->setWordWrap(true);
    // Room for three lines of message and 2 pixels to spare.
    m_fieldError->setMaximumHeight(QFontMetrics(theme.text.bodySmall).lineSpacing() * 3 + 2);
    setThemeTextColor(m_fieldError, &ColorScheme::error);
    fieldLayout->addWidget(m_fieldError);
    layout->addWidget(m_fieldArea);
    // textEdited reports typing only, so the setText() in rebuild() does not return here. The
    // controller is updated before changed() goes out, so a listener already reads the new text
    // from it.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_controller)
            m_controller->setText(text);
        Q_EMIT changed();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // The text goes out as typed, with no call to the validator here.
        if (m_options.submittable)
            Q_EMIT submitted(m_field->text());
    });
    m_field->installEventFilter(this);

    m_sentence = new QLabel(this);
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setObjectName(QStringLiteral("weight-sentence"));
    m_sentence->setFont(theme.text.bodySmall);
    m_sentence->setWordWrap(true);
    setThemeTextColor(m_sentence, &ColorScheme::onSurfaceVariant);
    layout->addWidget(m_sentence);

    // Each new resize restarts the single-shot timer, so the field is revealed once, 150 ms after
    // the last one.
    m_revealTimer = new QTimer(this);
    m_revealTimer->setSingleShot(true);
    m_revealTimer->setInterval(150);
    connect(m_revealTimer, &QTimer::timeout, this, &WeightChoice::revealField);

    setController(controller);
    const QString text = m_controller ? m_controller->text() : QString();
    // initialWeight decides only whether the widget starts on a preset or on the free field; the
    // text still comes from the controller. A start of 2 begins with the field closed, while 0.5
    // or no number at all begins with it open.
    const std::optional<double> start = m_options.initialWeight ? m_options.initialWeight : parseNumber(text);
    m_custom = !isPresetWeight(start);
    // A starting text that already fails is shown with its error at once; otherwise validator
    // messages wait for validate().
    m_startedInvalid = m_options.validator && m_options.validator(text).has_value();
    m_showValidation = m_startedInvalid;
    rebuild();
}

WeightChoice::~WeightChoice() {
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void WeightChoice::setController(TextController* controller) {
    if (m_controller == controller)
        return;
    // Only the connections to this widget are cut, as other listeners may share the old
    // controller. A null controller is accepted and reads as empty text.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &TextController::textChanged, this, &WeightChoice::rebuild);
    rebuild();
}

// The given error stays through later typing until another call replaces it or passes none.
void WeightChoice::setErrorText(std::optional<QString> errorText) {
    m_options.errorText = std::move(errorText);
    rebuild();
}

bool WeightChoice::validate() {
    // Stays on from here, so each later rebuild() shows or clears the validator's message as the
    // text changes.
    m_showValidation = true;
    rebuild();
    return !fieldError().has_value();
}

std::optional<QString> WeightChoice::fieldError() const {
    // An error set from outside hides whatever the validator would say.
    if (m_options.errorText)
        return m_options.errorText;
    if (m_showValidation && m_options.validator)
        return m_options.validator(m_controller ? m_controller->text() : QString());
    return std::nullopt;
}

MarkedChoiceChip* WeightChoice::chip(WeightLevel level) const {
    switch (level) {
    case WeightLevel::normal:
        return m_normal;
    case WeightLevel::twice:
        return m_twice;
    case WeightLevel::thrice:
        return m_thrice;
    // Half and other share the free-value chip.
    default:
        return m_other;
    }
}

QString WeightChoice::sentence() const {
    return m_sentence->text();
}

// Brings chips, field, error and sentence in line with the current state. It is cheap to repeat
// and emits no changed(), so callers run it after any change of state.
void WeightChoice::rebuild() {
    // The sentence is the last widget the constructor creates, so once it exists the others do
    // too.
    if (m_sentence == nullptr)
        return;
    const QString text = m_controller ? m_controller->text() : QString();
    const std::optional<double> number = parseNumber(text);
    const WeightLevel level = weightLevelOf(number);
    // The validator is asked here even before its message may be shown, so a weight it rejects is
    // never described as good. Zero, negative and infinite numbers are ruled out as well.
    const bool valid = number && std::isfinite(*number) && *number > 0 && !m_options.errorText &&
                       !(m_options.validator && m_options.validator(text).has_value());

    m_normal->setSelected(!m_custom && level == WeightLevel::normal);
    m_twice->setSelected(!m_custom && level == WeightLevel::twice);
    m_thrice->setSelected(!m_custom && level == WeightLevel::thrice);
    m_other->setSelected(m_custom);

    m_fieldArea->setVisible(m_custom);
    // setText() moves the cursor to the end, so writing back an equal text would disturb someone
    // typing in the middle.
    if (m_field->text() != text)
        m_field->setText(text);
    const std::optional<QString> error = fieldError();
    m_fieldError->setText(error.value_or(QString()));
    m_fieldError->setVisible(error.has_value());

    // describe() can rely on a finite number above zero.
    m_sentence->setText(valid && m_options.describe ? m_options.describe(*number) : kHint);
}

void WeightChoice::choosePreset(WeightLevel, double weight) {
    const QString text = formatNumber(weight);
    if (!m_custom && m_controller && m_controller->text() == text)
        return;
    // The field is about to be hidden, so it gives up the focus first.
    if (m_field->hasFocus())
        m_field->clearFocus();
    // Must change before setText(), whose signal runs rebuild() at once and would otherwise still
    // draw the free field as chosen.
    m_custom = false;
    if (m_controller)
        m_controller->setText(text);
    // Needed when the controller already held this text: after typing 2 in the free field,
    // choosing the preset for 2 can leave the text equal, so no signal arrives to close the field.
    rebuild();
    Q_EMIT changed();
}

void WeightChoice::chooseOther() {
    if (!m_custom) {
        m_custom = true;
        rebuild();
    }
    QPointer<WeightChoice> self = this;
    // Focus waits for the next turn of the event loop, after the click has been handled and the
    // field shown. By then a preset may have been chosen, hence the second look at m_custom.
    // Selecting the text lets the first key replace the old number.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_custom)
            return;
        self->m_field->selectAll();
        self->m_field->setFocus(Qt::OtherFocusReason);
    });
}

bool WeightChoice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::FocusIn) {
        // Follow the window's size while the field has the focus, to keep it in view.
        if (QWidget* w = window(); w != m_watchedWindow) {
            // The widget can move to another window between two focus events, so the filter leaves
            // the old window before joining the new one.
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = w;
            w->installEventFilter(this);
        }
    } else if (watched == m_watchedWindow && event->type() == QEvent::Resize && m_field->hasFocus()) {
        m_revealTimer->start();
    }
    // Events are only observed here; they go on to their targets as usual.
    return QWidget::eventFilter(watched, event);
}

void WeightChoice::revealField() {
    // The timer fires later than the resize, and the focus may have moved or the field closed
    // meanwhile.
    if (!m_field->hasFocus() || !m_fieldArea->isVisible())
        return;
    // Scroll each enclosing scroll area just enough to bring the field in at its bottom edge.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (area == nullptr || area->widget() == nullptr)
            continue;
        // Position in the scrolled content, which has the same origin as the scroll bar's value.
        const QRect inArea(m_fieldArea->mapTo(area->widget(), QPoint(0, 0)), m_fieldArea->size());
        QScrollBar* bar = area->verticalScrollBar();
        const int visibleBottom = bar->value() + area->viewport()->height();
        int target = bar->value();
        // With a viewport 300 high at value 0 and a field area from 350 to 409, the target is 409
        // - 300 + 1 = 110, which puts its last row on the last visible one. An area above the view
        // is aligned by its top instead.
        if (inArea.bottom() > visibleBottom)
            target = inArea.bottom() - area->viewport()->height() + 1;
        else if (inArea.top() < bar->value())
            target = inArea.top();
        if (target == bar->value())
            continue;
        // No start value is set, so the animation begins at the bar's current position. It belongs
        // to the bar and deletes itself when it stops.
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(100);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

} // namespace brevalo
