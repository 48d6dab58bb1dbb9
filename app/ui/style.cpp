/*
 * Draws the application's widgets in the colours, fonts and shapes of the current theme, as a
 * proxy over the Fusion style. Polishing prepares each widget with fonts, margins and hover
 * tracking; the metric and size methods then reserve space, and the draw methods paint into it, so
 * numbers in the two groups depend on each other. Per-widget choices such as a button's kind or an
 * error state are dynamic properties read again at each paint. The theme is also fetched anew on
 * each call, but fonts and palettes already handed to widgets stay until they are set again. What
 * is not handled here falls through to Fusion.
 */
#include "ui/style.h"

#include "ui/desktop_conventions.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

namespace brevalo {

namespace {

// Dynamic property names shared by the setters and the drawing code. A widget without the kind
// property is told apart from one with kind 0 by whether the property is valid.
const char* const kKindProperty = "brevaloButtonKind";
const char* const kDestructiveProperty = "brevaloDestructive";

// Whether the menu entry `item` draws is one marked destructive. The option does not name its
// action: the entry is found by its place in the menu.
bool destructiveEntry(const QStyleOption* item, const QWidget* widget) {
    // The cast also covers a null widget, so entries drawn without a menu count as ordinary ones.
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (menu == nullptr)
        return false;
    // The rectangle must be the one the menu gave the entry. A caller that has already narrowed it
    // would find no match.
    for (QAction* action : menu->actions())
        if (action->property(kDestructiveProperty).toBool() && menu->actionGeometry(action) == item->rect)
            return true;
    return false;
}

// Insetting by half the pen width keeps an outline inside its rectangle: a 1 pixel pen with an
// inset of 0.5 covers exactly the outermost pixels.
QRectF inset(const QRect& rect, double by) {
    return QRectF(rect).adjusted(by, by, -by, -by);
}

// Hover and press show as a layer of the content colour over the container.
QColor stateLayer(const QColor& container, const QColor& content, const QStyle::State& state) {
    // Disabled controls do not react to the pointer, even if the hover flag is still set.
    if (!(state & QStyle::State_Enabled))
        return container;
    double amount = 0;
    // Pressed is tested first because a pressed control usually lies under the pointer as well,
    // and the stronger layer should win.
    if (state & QStyle::State_Sunken)
        amount = 0.12;
    else if (state & QStyle::State_MouseOver)
        amount = 0.08;
    if (amount == 0)
        return container;
    // With no container to blend into, the layer itself becomes the translucent fill: a pressed
    // text button gets its content colour at 12 % opacity.
    if (container.alpha() == 0)
        return withAlpha(content, amount);
    // The content colour is rebuilt from its three channels, which drops its alpha, so that a
    // translucent text colour does not make the container translucent too.
    return AppColors::lerp(container, QColor(content.red(), content.green(), content.blue()), amount);
}

// The window is tested, not the direct parent, so labels nested at any depth in a message box are
// found.
bool insideMessageBox(const QWidget* widget) {
    return qobject_cast<const QMessageBox*>(widget->window()) != nullptr;
}

// The 2 pixel pen runs 1 pixel inside the rectangle, so the ring does not spill over its edge. Pen
// and brush are left changed: the caller has to save and restore the painter.
void drawFocusRing(QPainter* painter, const QRectF& rect, double radius) {
    painter->setPen(QPen(currentTheme().scheme.primary, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
}

} // namespace

// The mark lives on the action, so it can be set before the action is put in a menu. It takes
// effect when the entry is painted, through destructiveEntry.
void markDestructive(QAction* action) {
    action->setProperty(kDestructiveProperty, true);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The kind influences both size and colours, hence the new geometry request as well as the
// repaint. The font is taken from the theme at the time of the call; polish leaves it alone
// afterwards because the property is then set.
void setButtonKind(QAbstractButton* button, ButtonKind kind) {
    button->setProperty(kKindProperty, static_cast<int>(kind));
    const TextStyles& text = currentTheme().text;
    button->setFont(kind == ButtonKind::text ? text.textButtonLabel : text.buttonLabel);
    button->setAttribute(Qt::WA_Hover);
    button->updateGeometry();
    button->update();
}

// An explicit kind wins. Otherwise a dialog's default push button is filled, and everything else,
// a null widget included, is outlined. The size, panel and label code all ask here, so they agree
// on the kind.
ButtonKind buttonKindOf(const QWidget* button) {
    const QVariant kind = button != nullptr ? button->property(kKindProperty) : QVariant();
    if (kind.isValid())
        return static_cast<ButtonKind>(kind.toInt());
    if (auto* push = qobject_cast<const QPushButton*>(button); push != nullptr && push->isDefault())
        return ButtonKind::filled;
    return ButtonKind::outlined;
}

// The proxy takes ownership of the Fusion style created here.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("brevalo"));
}

// Replaces the whole palette instead of adjusting the one passed in, so colours from the system do
// not show through.
void AppStyle::polish(QPalette& palette) {
    palette = currentTheme().palette;
}

// Runs for each widget before it is first shown, and again when the style is set anew, so each
// step must be harmless when repeated.
void AppStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A label left to guess would render a teacher's "<b>" or "<img src=…>" as markup: whatever
    // shows text is plain unless it says otherwise (tooltips too: they are labels). The toolkit's
    // own message boxes build their markup themselves.
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && label->textFormat() == Qt::AutoText && !insideMessageBox(label))
        label->setTextFormat(Qt::PlainText);
    // Without this attribute Qt does not repaint these widgets when the pointer enters or leaves,
    // and the hover layers would appear late or stay behind.
    if (qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
        qobject_cast<QLineEdit*>(widget) != nullptr)
        widget->setAttribute(Qt::WA_Hover);
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
        // Buttons given a kind already have their font from setButtonKind; setting it here would
        // give text buttons the wrong label font.
        if (!push->property(kKindProperty).isValid())
            push->setFont(currentTheme().text.buttonLabel);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Only untouched margins are replaced, so a field that reserved room of its own, say for
        // an icon, keeps it. Polishing twice does not add up.
        if (edit->textMargins().isNull())
            edit->setTextMargins(10, 0, 10, 0);
    }
    // Item views paint on their viewport, so that is the widget that must track the pointer.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        view->viewport()->setAttribute(Qt::WA_Hover);
    // Multi-line fields look like the one-line ones: their frame follows the focus.
    if (isTextArea(widget))
        widget->installEventFilter(this);
}

// The two editors share no narrower base class that would set them apart from other scroll areas,
// so both are tested. A null widget gives false.
bool AppStyle::isTextArea(const QWidget* widget) {
    return qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr;
}

// The outline of a text area depends on the focus, so gaining or losing it asks for a repaint. The
// event itself is passed on and not consumed.
bool AppStyle::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && watched->isWidgetType())
        static_cast<QWidget*>(watched)->update();
    return QProxyStyle::eventFilter(watched, event);
}

// Undoes the filter installed in polish, so that a widget moved to another style no longer reports
// its events here.
void AppStyle::unpolish(QWidget* widget) {
    if (isTextArea(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    // Pressing is shown by the state layer alone; the label does not move.
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    case PM_ScrollBarExtent:
        return 12;
    case PM_ScrollBarSliderMin:
        return 32;
    case PM_SmallIconSize:
    case PM_ButtonIconSize:
        return 20;
    case PM_ToolBarIconSize:
        return 24;
    case PM_MenuHMargin:
        return 0;
    // This strip above and below the entries is filled by the CE_MenuVMargin case of drawControl.
    case PM_MenuVMargin:
        return 8;
    // Matches the 1 pixel outline drawn for PE_PanelMenu and PE_FrameMenu, so that entries do not
    // cover it.
    case PM_MenuPanelWidth:
        return 1;
    case PM_LayoutHorizontalSpacing:
    case PM_LayoutVerticalSpacing:
        return 12;
    case PM_LayoutLeftMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutBottomMargin:
        return 16;
    // The check box and radio button drawings derive their proportions from this square of 20
    // pixels.
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 20;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 12;
    case PM_ToolTipLabelFrameWidth:
        return 8;
    case PM_FocusFrameHMargin:
    case PM_FocusFrameVMargin:
        return 2;
    case PM_DefaultFrameWidth:
        // Room for the rounded corners of a multi-line field around its square text area.
        if (isTextArea(widget))
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// Zero and one serve as off and on here: shortcut letters are not underlined, a selection also
// covers the item's icon, and scroll bars are transient. The tooltip delay is in milliseconds.
int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_UnderlineShortcut:
    case SH_ScrollBar_ContextMenu:
        return 0;
    case SH_ItemView_ShowDecorationSelected:
    case SH_ScrollBar_Transient:
        return 1;
    // Off means that the choices open as a list below the box, not as a menu laid over the current
    // entry.
    case SH_ComboBox_Popup:
        return 0;
    case SH_ToolTip_WakeUpDelay:
        return 500;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

// Grows the size of the contents to padded, easily hit controls. Heights are minimums throughout,
// so a larger font still makes a control taller.
QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    const ThemeShapes& shapes = currentTheme().shapes;
    switch (type) {
    case CT_PushButton: {
        const ButtonKind kind = buttonKindOf(widget);
        // Text buttons use a fixed 24 pixels in place of the theme's padding: a label 60 wide asks
        // for 84, before the theme's minimum width is applied.
        int width = size.width() + 2 * shapes.buttonPaddingX;
        if (kind == ButtonKind::text)
            width = size.width() + 24;
        return QSize(std::max(width, shapes.buttonMinWidth),
                     std::max(size.height() + 2 * shapes.buttonPaddingY, shapes.buttonMinHeight));
    }
    case CT_LineEdit: {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        return QSize(base.width(), std::max(base.height(), 48));
    }
    case CT_ComboBox: {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        // The extra width makes up for the 10 pixels by which subControlRect moves the start of
        // the text.
        return QSize(base.width() + 16, std::max(base.height(), 48));
    }
    case CT_ItemViewItem: {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        // The padding comes before the minimum: a row of 20 becomes 36 and is raised to 48, while
        // a row of 40 becomes 56.
        return QSize(base.width() + 16, std::max(base.height() + 16, 48));
    }
    case CT_MenuItem: {
        QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // An odd height leaves the 1 pixel line of drawControl exactly in the middle, with 8
        // pixels on either side.
        if (item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(base.width(), 17);
        // Of these 24 pixels, 16 are used up by drawControl, which narrows each entry by 8 on both
        // sides.
        return QSize(base.width() + 24, std::max(base.height(), 44));
    }
    case CT_ToolButton: {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        return QSize(std::max(base.width(), 40), std::max(base.height(), 40));
    }
    default:
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
}

// Lays out scroll bars without arrow buttons and indents the text of combo boxes. Both mouse
// handling and drawScrollBar use these rectangles, so what is drawn is also what can be grabbed.
QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                               const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (bar != nullptr) {
            const QRect r = bar->rect;
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const int length = horizontal ? r.width() : r.height();
            switch (sc) {
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
                // Empty rectangles take the arrow buttons away; the groove can then use the full
                // length.
                return {};
            case SC_ScrollBarGroove:
                return r;
            case SC_ScrollBarSlider:
            case SC_ScrollBarAddPage:
            case SC_ScrollBarSubPage: {
                const int range = bar->maximum - bar->minimum;
                int sliderLength = length;
                // The slider takes the share of the track that the page has of the whole content.
                // The product is formed in 64 bits because a long document times the track length
                // can exceed an int. Track 300, range 900 and page 100 give 100 * 300 / 1000 = 30.
                // With no range, the slider fills the track and the division is skipped.
                if (range > 0)
                    sliderLength = static_cast<int>(static_cast<qint64>(bar->pageStep) * length /
                                                    (range + bar->pageStep));
                // The lower bound is cut to the track length because std::clamp needs a lower
                // bound no greater than the upper. The 30 from above becomes 32; on a track of 20
                // the slider is 20 long.
                sliderLength = std::clamp(sliderLength, std::min(32, length), length);
                // Just the part of the track the slider leaves free counts as travel. With 300 -
                // 32 = 268 free, position 450 of 0 to 900 puts the slider at 134.
                const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                          length - sliderLength, bar->upsideDown);
                QRect slider = horizontal ? QRect(r.x() + start, r.y(), sliderLength, r.height())
                                          : QRect(r.x(), r.y() + start, r.width(), sliderLength);
                if (sc == SC_ScrollBarSlider)
                    return slider;
                if (sc == SC_ScrollBarSubPage)
                    return horizontal ? QRect(r.x(), r.y(), start, r.height())
                                      : QRect(r.x(), r.y(), r.width(), start);
                // QRect's right and bottom are the last pixels inside, hence the + 1 and the plain
                // difference. Slider pixels 134 to 165 leave 166 to 299 for this part, so the
                // three pieces fill the track without gap or overlap.
                return horizontal
                           ? QRect(slider.right() + 1, r.y(), r.right() - slider.right(), r.height())
                           : QRect(r.x(), slider.bottom() + 1, r.width(), r.bottom() - slider.bottom());
            }
            default:
                break;
            }
        }
    }
    // The same 10 pixels as the text margin polish gives to line edits, so text in both kinds of
    // field starts alike.
    if (control == CC_ComboBox && sc == SC_ComboBoxEditField)
        return QProxyStyle::subControlRect(control, option, sc, widget).adjusted(10, 0, 0, 0);
    return QProxyStyle::subControlRect(control, option, sc, widget);
}

// Paints the container of a button, and its label is drawn separately in drawControl. A fully
// transparent fill or border stands for "none", which the later steps test by alpha.
void AppStyle::drawButtonPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    const ButtonKind kind = buttonKindOf(widget);
    const bool enabled = option->state & State_Enabled;
    const double radius =
        kind == ButtonKind::text ? theme.shapes.textButtonRadius : theme.shapes.buttonRadius;
    const QRectF rect = inset(option->rect, 0.5);
    QColor fill = Qt::transparent;
    QColor content = s.primary;
    QColor border = Qt::transparent;
    switch (kind) {
    case ButtonKind::filled:
        fill = s.primary;
        content = s.onPrimary;
        break;
    case ButtonKind::destructive:
        fill = s.error;
        content = s.onError;
        break;
    case ButtonKind::tonal:
        fill = s.secondaryContainer;
        content = s.onSecondaryContainer;
        break;
    case ButtonKind::outlined:
        border = s.outline;
        break;
    case ButtonKind::text:
        break;
    }
    // The panel needs the custom text colour too, because the hover and press layer is tinted with
    // the content colour.
    if (widget != nullptr && widget->property("brevaloTextColor").isValid())
        content = widget->property("brevaloTextColor").value<QColor>();
    // Just what was visible is greyed, so a disabled text button does not suddenly gain a box, nor
    // an outlined one a fill.
    if (!enabled) {
        if (fill.alpha() != 0)
            fill = withAlpha(s.onSurface, 0.12);
        if (border.alpha() != 0)
            border = withAlpha(s.onSurface, 0.12);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(border.alpha() != 0 ? QPen(border, 1) : Qt::NoPen);
    painter->setBrush(stateLayer(fill, content, option->state));
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    switch (element) {
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel:
        drawButtonPanel(option, painter, widget);
        return;
    // Fusion's own default and focus frames are suppressed; the default button already stands out
    // by its filled kind.
    case PE_FrameDefaultButton:
    case PE_FrameFocusRect:
        return;
    case PE_PanelButtonTool: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        QColor layer = stateLayer(Qt::transparent, s.onSurfaceVariant, option->state);
        // The checked colour replaces the hover or press layer instead of mixing with it.
        if (option->state & State_On)
            layer = s.secondaryContainer;
        painter->setBrush(layer);
        // Half the shorter side gives a circle for a square button, 40 by 40 with radius 20, and a
        // pill for a wider one.
        const double radius = std::min(option->rect.width(), option->rect.height()) / 2.0;
        painter->drawRoundedRect(inset(option->rect, 0.5), radius, radius);
        painter->restore();
        return;
    }
    case PE_PanelLineEdit: {
        // Without a frame the field just fills its background, so that it can sit inside something
        // that draws an outline of its own.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            frame != nullptr && frame->lineWidth <= 0) {
            painter->fillRect(option->rect, option->palette.color(QPalette::Base));
            return;
        }
        const bool focused = option->state & State_HasFocus;
        const bool enabled = option->state & State_Enabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const double radius = theme.shapes.inputRadius;
        painter->setBrush(enabled ? theme.inputFill : s.surfaceContainer);
        // A field with a validation error keeps its error outline, focused or not.
        const bool error = widget != nullptr && widget->property("brevaloError").toBool();
        // The assignments below run from weakest to strongest. A hovered, enabled field with an
        // error goes from the input border to the hover colour and ends with the error colour; a
        // disabled one ends grey even if it has an error.
        QColor border = focused ? s.primary : theme.inputBorder;
        if (enabled && !focused && (option->state & State_MouseOver))
            border = s.onSurfaceVariant;
        if (!enabled)
            border = withAlpha(s.onSurface, 0.12);
        if (error && enabled)
            border = s.error;
        // The width also sets the inset in drawRoundedRect, so the thicker outline grows inwards
        // and the outer edge does not move.
        const double width = focused || (error && enabled) ? 2.0 : 1.0;
        painter->setPen(QPen(border, width));
        painter->drawRoundedRect(inset(option->rect, width / 2), radius, radius);
        painter->restore();
        return;
    }
    // The outline was already painted together with the panel; a second frame would lie over it.
    case PE_FrameLineEdit:
        return;
    case PE_PanelMenu:
    case PE_FrameMenu:
        painter->save();
        painter->setPen(QPen(s.outlineVariant, 1));
        painter->setBrush(s.surfaceContainerLow);
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
        return;
    case PE_PanelTipLabel:
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(s.inverseSurface);
        painter->drawRect(option->rect);
        painter->restore();
        return;
    case PE_PanelItemViewItem: {
        QColor layer = Qt::transparent;
        if (option->state & State_Selected)
            layer = s.secondaryContainer;
        else if (option->state & State_MouseOver)
            layer = withAlpha(s.onSurface, 0.06);
        // The current row of a focused list shows the keyboard's ring (the window's ring marks
        // the list as a whole only).
        const bool ring =
            (option->state & State_HasFocus) && keyboardInUse() && widget != nullptr && widget->hasFocus();
        // Most rows are neither selected, hovered nor focused, and they leave here before the
        // painter is touched.
        if (layer.alpha() == 0 && !ring)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(layer);
        // Grid cells stay square; rows of lists are rounded.
        const bool grid = qobject_cast<const QTableView*>(widget) != nullptr;
        if (grid)
            painter->drawRect(option->rect);
        else
            painter->drawRoundedRect(inset(option->rect, 2), 12, 12);
        // drawFocusRing goes in by one more pixel, so for a list row the ring's line follows the
        // edge of the rounded layer, which is inset by 2.
        if (ring)
            drawFocusRing(painter, grid ? QRectF(option->rect) : inset(option->rect, 1), grid ? 0 : 13);
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox: {
        // The partly checked state is filled like the checked one and differs by its mark, a dash
        // in place of a tick.
        const bool on = option->state & (State_On | State_NoChange);
        const bool enabled = option->state & State_Enabled;
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor accent = enabled ? s.primary : withAlpha(s.onSurface, 0.38);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(box, 3, 3);
            QPen pen(enabled ? s.onPrimary : s.surface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + 4, box.center().y()),
                                  QPointF(box.right() - 4, box.center().y()));
            } else {
                // The tick is given in fractions of the box, so it scales with the indicator. In a
                // box of 17 pixels its lowest point lies about 7 from the left and 12 from the
                // top.
                QPainterPath tick;
                tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
                tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
                tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            }
        } else {
            painter->setPen(QPen(enabled ? s.onSurfaceVariant : withAlpha(s.onSurface, 0.38), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        const bool on = option->state & State_On;
        const bool enabled = option->state & State_Enabled;
        const QRectF ring = QRectF(option->rect).adjusted(2, 2, -2, -2);
        const QColor accent = enabled ? (on ? s.primary : s.onSurfaceVariant) : withAlpha(s.onSurface, 0.38);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(accent, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            // This overload takes radii, not widths: a ring 16 across gets a dot with a radius of
            // about 3.6.
            painter->drawEllipse(ring.center(), ring.width() / 4.5, ring.height() / 4.5);
        }
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

// Cases that return have painted the element completely. Those that break, among them options of
// an unexpected type, reach the Fusion call at the end.
void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    const ColorScheme& s = currentTheme().scheme;
    switch (element) {
    case CE_PushButtonBevel:
        drawButtonPanel(option, painter, widget);
        return;
    case CE_PushButtonLabel: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button == nullptr)
            break;
        // The option is const and belongs to the caller, so the colours are changed in a copy, and
        // Fusion lays out text and icon with it.
        QStyleOptionButton copy = *button;
        QColor content = s.primary;
        switch (buttonKindOf(widget)) {
        case ButtonKind::filled:
            content = s.onPrimary;
            break;
        case ButtonKind::destructive:
            content = s.onError;
            break;
        case ButtonKind::tonal:
            content = s.onSecondaryContainer;
            break;
        default:
            break;
        }
        if (widget != nullptr && widget->property("brevaloTextColor").isValid())
            content = widget->property("brevaloTextColor").value<QColor>();
        // Comes after the custom text colour, so a disabled button looks disabled whatever colour
        // it was given.
        if (!(option->state & State_Enabled))
            content = withAlpha(s.onSurface, 0.38);
        copy.palette.setColor(QPalette::ButtonText, content);
        copy.palette.setColor(QPalette::Disabled, QPalette::ButtonText, content);
        QProxyStyle::drawControl(element, &copy, painter, widget);
        return;
    }
    case CE_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item == nullptr)
            break;
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            const int y = option->rect.center().y();
            painter->fillRect(QRect(option->rect.left(), y, option->rect.width(), 1), s.outlineVariant);
            return;
        }
        // The surface goes down first and the highlight over it, because the highlight is
        // translucent. The rest of the entry is left to Fusion with a transparent window colour.
        painter->fillRect(option->rect, s.surfaceContainerLow);
        QStyleOptionMenuItem copy = *item;
        if (item->state & State_Selected && item->state & State_Enabled)
            painter->fillRect(option->rect, withAlpha(s.onSurface, 0.08));
        // The highlight is already painted; with the flag still set, Fusion would add its own and
        // switch to the highlighted text colour.
        copy.state &= ~State_Selected;
        // The original option is passed, not the copy, because the entry is recognised by its full
        // rectangle and the copy is narrowed further down.
        const QColor ink = destructiveEntry(option, widget) ? s.error : s.onSurface;
        copy.palette.setColor(QPalette::Window, Qt::transparent);
        copy.palette.setColor(QPalette::ButtonText, ink);
        copy.palette.setColor(QPalette::WindowText, ink);
        copy.palette.setColor(QPalette::Text, ink);
        copy.rect = option->rect.adjusted(8, 0, -8, 0);
        QProxyStyle::drawControl(element, &copy, painter, widget);
        return;
    }
    case CE_ShapedFrame:
        if (isTextArea(widget)) {
            // A frameless text area lies inside a field that draws its own outline.
            if (const auto* shaped = qstyleoption_cast<const QStyleOptionFrame*>(option);
                shaped != nullptr && shaped->frameShape == QFrame::NoFrame)
                return;
            // A multi-line field borrows the painting of a one-line field, error outline and
            // disabled look included. State, rectangle and palette come from the frame's option,
            // and a line width above zero keeps it out of the frameless branch.
            QStyleOptionFrame frame;
            frame.QStyleOption::operator=(*option);
            frame.lineWidth = 1;
            // Focus is read from the widget itself, which is also why polish has text areas
            // repaint when the focus changes.
            frame.state.setFlag(State_HasFocus, widget->hasFocus());
            drawPrimitive(PE_PanelLineEdit, &frame, painter, widget);
            return;
        }
        break;
    case CE_ItemViewItem: {
        // Selected rows lie on the secondary container, not on the highlight colour: their text
        // takes the container's ink.
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (item == nullptr)
            break;
        QStyleOptionViewItem copy = *item;
        // The disabled group is left as it is, so selected text in a disabled view keeps its
        // disabled colour.
        for (auto group : {QPalette::Active, QPalette::Inactive})
            copy.palette.setColor(group, QPalette::HighlightedText, s.onSecondaryContainer);
        QProxyStyle::drawControl(element, &copy, painter, widget);
        return;
    }
    // These strips get the same surface as the entries; otherwise bands of another colour would
    // show around them.
    case CE_MenuEmptyArea:
    case CE_MenuVMargin:
    case CE_MenuHMargin:
        painter->fillRect(option->rect, s.surfaceContainerLow);
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Paints the handle alone, without a groove, and nothing at all when there is nowhere to scroll.
void AppStyle::drawScrollBar(const QStyleOptionComplex* option, QPainter* painter,
                             const QWidget* widget) const {
    const ColorScheme& s = currentTheme().scheme;
    const QRect slider = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (bar == nullptr || bar->maximum == bar->minimum)
        return;
    const bool active = option->state & (State_MouseOver | State_Sunken);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(s.onSurfaceVariant, active ? 0.6 : 0.35));
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // The handle keeps 2 pixels from the outer edge and widens inwards. On a vertical bar 12 wide
    // it covers 4 to 10 at rest and 2 to 10 when hovered or pressed. Half the thickness as radius
    // rounds its ends fully.
    const double thickness = active ? 8 : 6;
    QRectF handle = QRectF(slider);
    if (horizontal)
        handle = QRectF(handle.left() + 2, handle.bottom() - thickness - 2, handle.width() - 4, thickness);
    else
        handle = QRectF(handle.right() - thickness - 2, handle.top() + 2, thickness, handle.height() - 4);
    painter->drawRoundedRect(handle, thickness / 2, thickness / 2);
    painter->restore();
}

// Draws the field and the arrow. The current text is not painted here, since QComboBox asks for it
// as a control element of its own.
void AppStyle::drawComboBox(const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (combo == nullptr)
        return;
    QStyleOptionFrame frame;
    frame.QStyleOption::operator=(*option);
    frame.lineWidth = 1;
    // Reusing the line edit panel gives combo boxes the same hover, focus, error and disabled
    // outlines, including the "brevaloError" property.
    drawPrimitive(PE_PanelLineEdit, &frame, painter, widget);
    const QRect arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->state & State_Enabled ? s.onSurfaceVariant : withAlpha(s.onSurface, 0.38));
    // The centre moves 4 pixels left, away from the rounded border. The triangle around it is 10
    // wide and 5 high.
    const QPointF c = QRectF(arrow).center() - QPointF(4, 0);
    QPainterPath triangle;
    triangle.moveTo(c + QPointF(-5, -2.5));
    triangle.lineTo(c + QPointF(5, -2.5));
    triangle.lineTo(c + QPointF(0, 2.5));
    triangle.closeSubpath();
    painter->drawPath(triangle);
    painter->restore();
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    switch (control) {
    case CC_ScrollBar:
        drawScrollBar(option, painter, widget);
        return;
    case CC_ComboBox:
        // An editable combo box contains a line edit of its own and is left to Fusion.
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            combo != nullptr && !combo->editable) {
            drawComboBox(option, painter, widget);
            return;
        }
        break;
    case CC_ToolButton:
        // A button that only opens a menu (the ⋮ of a row) shows its symbol alone, no arrow.
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            tool != nullptr && (tool->features & QStyleOptionToolButton::HasMenu) &&
            !(tool->features & QStyleOptionToolButton::MenuButtonPopup)) {
            QStyleOptionToolButton plain(*tool);
            // Clearing the flag in a copy affects the drawing alone; the button still opens its
            // menu. Buttons with a separate arrow part do not get here and keep it.
            plain.features.setFlag(QStyleOptionToolButton::HasMenu, false);
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Opens its own painter on the widget, so it belongs inside that widget's paint event and before
// or after, not during, the use of another painter there. With a painter already open, use the
// overload below.
void paintHoverLayer(QWidget* widget, const QRectF& rect, double radius) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHoverLayer(painter, rect, radius);
}

// Uses the same 6 % layer as hovered list rows, so widgets that paint themselves match them.
// Antialiasing is left as the caller set it, and the painter's pen and brush are restored.
void paintHoverLayer(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(currentTheme().scheme.onSurface, 0.06));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace brevalo
