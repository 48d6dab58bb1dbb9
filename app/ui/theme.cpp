/*
 * Builds a light and a dark theme (colours, fonts and palette), puts one of them on the
 * application, works out whether the desktop wants light or dark, and computes score and text
 * colours. Both themes are built on first use and then kept, so the current theme is only a
 * pointer to one of them. Applying a theme hides the platform's palette, so the platform's window
 * colour is captured beforehand and shared by the brightness decision and the watcher for platform
 * changes. The colour functions at the end do not depend on the current theme and take the
 * brightness as an argument where it matters.
 */
#include "ui/theme.h"

#include "platform/system_theme.h"
#include "ui/desktop_conventions.h"
#include "ui/style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMutex>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>

namespace brevalo {

namespace {

// Values are written 0xAARRGGBB and keep their alpha: 0xFF3B5BDB is opaque with red 59, green 91
// and blue 219.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

ColorScheme lightScheme() {
    ColorScheme s;
    s.brightness = Brightness::light;
    s.primary = argb(0xFF3B5BDB);
    s.onPrimary = argb(0xFFFFFFFF);
    s.primaryContainer = argb(0xFFE3E8FF);
    s.onPrimaryContainer = argb(0xFF1B2A78);
    s.secondaryContainer = argb(0xFFE8EBF6);
    s.onSecondaryContainer = argb(0xFF262C45);
    s.tertiary = argb(0xFF8A5A00);
    s.onTertiary = argb(0xFFFFFFFF);
    s.tertiaryContainer = argb(0xFFFFEFC7);
    s.onTertiaryContainer = argb(0xFF4F3500);
    // lightInk measures its contrast against this same page colour, written there as a literal, so
    // the two have to change together.
    s.surface = argb(0xFFF6F5F1);
    s.onSurface = argb(0xFF1C1D21);
    s.onSurfaceVariant = argb(0xFF5E6168);
    s.surfaceContainerLowest = argb(0xFFFFFFFF);
    s.surfaceContainerLow = argb(0xFFFFFFFF);
    s.surfaceContainer = argb(0xFFF0EFEA);
    s.surfaceContainerHigh = argb(0xFFEAE9E4);
    s.surfaceContainerHighest = argb(0xFFE4E3DE);
    s.outline = argb(0xFF8E9098);
    s.outlineVariant = argb(0xFFE2E0DA);
    s.surfaceTint = Qt::transparent;
    s.secondary = argb(0xFF5A5D72);
    s.onSecondary = argb(0xFFFFFFFF);
    s.error = argb(0xFFBA1A1A);
    s.onError = argb(0xFFFFFFFF);
    s.errorContainer = argb(0xFFFFDAD6);
    s.onErrorContainer = argb(0xFF410002);
    s.inverseSurface = argb(0xFF303034);
    s.onInverseSurface = argb(0xFFF3F0F4);
    s.inversePrimary = argb(0xFFB9C3FF);
    s.shadow = argb(0xFF000000);
    s.scrim = argb(0xFF000000);
    return s;
}

ColorScheme darkScheme() {
    ColorScheme s;
    s.brightness = Brightness::dark;
    s.primary = argb(0xFFA9B9FF);
    s.onPrimary = argb(0xFF0F1D63);
    s.primaryContainer = argb(0xFF2C3C8E);
    s.onPrimaryContainer = argb(0xFFDFE5FF);
    s.secondaryContainer = argb(0xFF2C3142);
    s.onSecondaryContainer = argb(0xFFDCE0F2);
    s.tertiary = argb(0xFFF5C451);
    s.onTertiary = argb(0xFF3F2E00);
    s.tertiaryContainer = argb(0xFF4A3708);
    s.onTertiaryContainer = argb(0xFFFFE3A3);
    s.surface = argb(0xFF131418);
    s.onSurface = argb(0xFFE7E7EA);
    s.onSurfaceVariant = argb(0xFFA9ACB4);
    s.surfaceContainerLowest = argb(0xFF0E0F12);
    s.surfaceContainerLow = argb(0xFF1B1D21);
    s.surfaceContainer = argb(0xFF202226);
    s.surfaceContainerHigh = argb(0xFF282A2F);
    s.surfaceContainerHighest = argb(0xFF303238);
    s.outline = argb(0xFF7D8088);
    s.outlineVariant = argb(0xFF34373D);
    s.surfaceTint = Qt::transparent;
    s.secondary = argb(0xFFC3C5DD);
    s.onSecondary = argb(0xFF2C2F42);
    s.error = argb(0xFFFFB4AB);
    s.onError = argb(0xFF690005);
    s.errorContainer = argb(0xFF93000A);
    s.onErrorContainer = argb(0xFFFFDAD6);
    s.inverseSurface = argb(0xFFE4E1E6);
    s.onInverseSurface = argb(0xFF303034);
    // The light scheme's primary, since the inverse surface is a light one here.
    s.inversePrimary = argb(0xFF3B5BDB);
    s.shadow = argb(0xFF000000);
    s.scrim = argb(0xFF000000);
    return s;
}

// Looked up once, on the first call, in order of preference. Without any of the three, the
// application's font at that moment is taken; applyTheme builds its theme before it sets a font of
// its own. The font database needs the application object to exist.
QString uiFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& candidate :
             {QStringLiteral("Roboto"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")}) {
            if (families.contains(candidate))
                return candidate;
        }
        return QApplication::font().family();
    }();
    return family;
}

QFont makeFont(double pixelSize, int weight, double letterSpacing = 0) {
    QFont font(uiFamily());
    // Emoji (the default point reasons have them) come from the colour emoji font, also on a
    // desktop whose own fonts have none.
    font.setFamilies({uiFamily(), QStringLiteral("Noto Color Emoji")});
    // Pixel sizes are whole numbers, so the 12.5 of the navigation labels becomes 13.
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TextStyles textStyles() {
    TextStyles t;
    t.headlineSmall = makeFont(24, 800, -0.3);
    t.titleLarge = makeFont(22, 700, -0.2);
    t.titleMedium = makeFont(16, 600);
    t.titleSmall = makeFont(14, 600);
    t.bodyLarge = makeFont(16, 400);
    t.bodyMedium = makeFont(14, 400);
    t.bodySmall = makeFont(12, 400);
    t.labelLarge = makeFont(14, 600);
    t.labelMedium = makeFont(12, 500);
    t.labelSmall = makeFont(11, 500);
    t.appBarTitle = makeFont(22, 700, -0.2);
    t.buttonLabel = makeFont(15, 700);
    t.textButtonLabel = makeFont(14, 700);
    t.navLabelSelected = makeFont(12.5, 800);
    t.navLabel = makeFont(12.5, 500);
    return t;
}

// Reads theme.scheme and theme.inputFill, so both must be filled in before the call. A colour set
// without a group goes to the active, inactive and disabled groups alike, which is why the group
// exceptions come last: set earlier, they would be overwritten.
QPalette paletteFor(const AppTheme& theme) {
    const ColorScheme& s = theme.scheme;
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor& color) { p.setColor(role, color); };
    set(QPalette::Window, s.surface);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, theme.inputFill);
    set(QPalette::AlternateBase, s.surfaceContainer);
    set(QPalette::Text, s.onSurface);
    set(QPalette::PlaceholderText, s.onSurfaceVariant);
    set(QPalette::Button, s.surfaceContainerLow);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.error);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.primary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    set(QPalette::Light, s.surfaceContainerLowest);
    set(QPalette::Midlight, s.surfaceContainerHigh);
    set(QPalette::Mid, s.outlineVariant);
    set(QPalette::Dark, s.outline);
    set(QPalette::Shadow, s.shadow);
    QColor disabledText = s.onSurface;
    disabledText.setAlphaF(0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A selection in a disabled widget is a faint layer of the text colour instead of the primary.
    QColor disabledFill = s.onSurface;
    disabledFill.setAlphaF(0.12f);
    p.setColor(QPalette::Disabled, QPalette::Highlight, disabledFill);
    p.setColor(QPalette::Disabled, QPalette::Base, s.surfaceContainer);
    p.setColor(QPalette::Inactive, QPalette::Highlight, s.primary);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, s.onPrimary);
    return p;
}

// Null until the first applyTheme, later one of the two static themes, so it is never deleted.
// Null also means that the application palette is not yet ours and can still be captured.
const AppTheme* g_current = nullptr;

// The palette the platform chose, captured before the first theme replaces it.
std::optional<QColor> g_systemWindow;

// Does nothing once a colour is stored, once a theme is applied (the palette would then be our
// own) or before the application exists. Calling it repeatedly is therefore harmless.
void captureSystemPalette() {
    if (!g_systemWindow && g_current == nullptr && qApp != nullptr)
        g_systemWindow = QApplication::palette().color(QPalette::Window);
}

// The small nudge away from zero lets a half that arithmetic left slightly short still round up:
// 4.9499999999999 becomes 49.499999999999, then just over 49.5, and gives 5.0 instead of 4.9.
double roundToTenth(double score) {
    double t = score * 10;
    t += t >= 0 ? 1e-9 : -1e-9;
    return std::round(t) / 10;
}

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1. The straight part near black
// covers whole values up to 10, as 10 / 255 is about 0.0392. Fractions are accepted, which
// lightInk uses for blended colours.
double linearChannel(double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(double r, double g, double b) {
    return 0.2126 * linearChannel(r) + 0.7152 * linearChannel(g) + 0.0722 * linearChannel(b);
}

// Counts the colours lightInk had to work out; an answer from its cache leaves it unchanged.
int g_inkComputations = 0;

} // namespace

AppTheme buildTheme(Brightness brightness) {
    AppTheme theme;
    theme.brightness = brightness;
    theme.scheme = brightness == Brightness::light ? lightScheme() : darkScheme();
    theme.text = textStyles();
    const bool dark = brightness == Brightness::dark;
    theme.inputFill = dark ? theme.scheme.surfaceContainer : QColor(Qt::white);
    theme.inputBorder = dark ? argb(0xFF4A4D55) : argb(0xFFCFCDC6);
    // The alpha comes to 128 in the dark theme and 31 in the light one.
    theme.appBarShadow = QColor(0, 0, 0, dark ? qRound(255 * 0.5) : qRound(255 * 0.12));
    // Last, because the palette is derived from the scheme and the input fill set above.
    theme.palette = paletteFor(theme);
    return theme;
}

// Built on the first call and kept until the program ends, so references to it and g_current stay
// valid. The fonts inside need the application object, so the first call must come after it is
// created.
const AppTheme& lightTheme() {
    static const AppTheme theme = buildTheme(Brightness::light);
    return theme;
}

const AppTheme& darkTheme() {
    static const AppTheme theme = buildTheme(Brightness::dark);
    return theme;
}

const AppTheme& themeFor(Brightness brightness) {
    return brightness == Brightness::dark ? darkTheme() : lightTheme();
}

// Before any applyTheme this answers with the light theme but leaves g_current null, so the
// platform's palette can still be captured afterwards.
const AppTheme& currentTheme() {
    return g_current != nullptr ? *g_current : lightTheme();
}

void applyTheme(Brightness brightness) {
    // Must come before g_current and the palette are set, since either would end the chance to
    // read the platform's own colour.
    captureSystemPalette();
    const AppTheme& theme = themeFor(brightness);
    // Set before the style, font and palette, so that whatever asks for the current theme while
    // they are installed gets the new one.
    g_current = &theme;
    // A later switch keeps the style already installed. The application takes ownership of the new
    // style object.
    if (qobject_cast<AppStyle*>(QApplication::style()) == nullptr)
        QApplication::setStyle(new AppStyle());
    installDesktopConventions();
    QApplication::setFont(theme.text.bodyMedium);
    QApplication::setPalette(theme.palette);
    // A widget with a style sheet takes no palette from its parent after its own change of
    // palette, which may have come before its parent's: polished again now that every parent has
    // the new palette, its texts take the new ink.
    for (QWidget* widget : QApplication::allWidgets())
        if (!widget->styleSheet().isEmpty())
            widget->setStyleSheet(widget->styleSheet());
    // Widgets with palettes of their own follow the switch on the next polish.
    for (QWidget* widget : QApplication::allWidgets())
        widget->update();
    // Sent last, so listeners find the new theme, font and palette in place. It is also sent when
    // the same brightness is applied again.
    Q_EMIT ThemeSignals::instance().changed(brightness);
}

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed.
ThemeSignals& ThemeSignals::instance() {
    static ThemeSignals* signals_ = new ThemeSignals();
    return *signals_;
}

namespace {

// The palette the platform gives the program, which the program's own hides: a default palette,
// set for a moment, is the platform's.
QColor platformWindowColour() {
    // Kept to be put back before returning; the platform's colour can be read only between the two
    // changes of palette.
    const QPalette ours = QApplication::palette();
    QApplication::setPalette(QPalette());
    const QColor window = QApplication::palette().color(QPalette::Window);
    QApplication::setPalette(ours);
    return window;
}

// Judged by HSL lightness, where exactly one half counts as light. The dark scheme's surface comes
// to about 0.08, the light one's to about 0.95.
bool darkWindow(const QColor& window) {
    return window.lightnessF() < 0.5;
}

// Hears the platform say that its look changed (once per window) and looks, once, whether its
// palette turned light or dark; where the desktop's own setting tells that, asks it again instead.
class PlatformPaletteWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ThemeChange && !m_queued) {
            m_queued = true;
            // Queued, so the look happens back in the event loop and not in the middle of
            // delivering the event. With three windows, the first event queues it and the other
            // two find m_queued set.
            QMetaObject::invokeMethod(
                this, [this] { look(); }, Qt::QueuedConnection);
        }
        // The event is only observed and still reaches its receiver.
        return false;
    }

private:
    void look() {
        // Cleared first, so a change that arrives during the look queues another one.
        m_queued = false;
        // Tests whether the desktop gives an answer at all, not whether that answer is dark: a
        // stated preference for light takes this branch too.
        if (SystemTheme::instance().prefersDark()) {
            SystemTheme::instance().reread();
            return;
        }
        const QColor window = platformWindowColour();
        // Only a crossing between light and dark counts, not a new shade of either. With nothing
        // captured before, the first look counts as a change.
        const bool changed = !g_systemWindow || darkWindow(*g_systemWindow) != darkWindow(window);
        // Stored before the signal goes out, so a listener that calls systemBrightness gets the
        // new answer.
        g_systemWindow = window;
        if (changed)
            Q_EMIT ThemeSignals::instance().systemChanged();
    }
    bool m_queued = false;
};

} // namespace

// Installs the filter once. A call before the application exists leaves the flag unset, so a later
// call can still install it. The application owns the filter and deletes it.
void watchSystemTheme() {
    static bool watching = false;
    if (watching || qApp == nullptr)
        return;
    watching = true;
    qApp->installEventFilter(new PlatformPaletteWatch(qApp));
}

// The desktop's own setting decides first, then the lightness of the captured window colour; with
// neither, the answer is light.
Brightness systemBrightness() {
    if (const std::optional<bool> dark = SystemTheme::instance().prefersDark())
        return *dark ? Brightness::dark : Brightness::light;
    captureSystemPalette();
    if (!g_systemWindow)
        return Brightness::light;
    return darkWindow(*g_systemWindow) ? Brightness::dark : Brightness::light;
}

// An empty choice means following the system.
Brightness effectiveBrightness(std::optional<Brightness> chosen) {
    return chosen ? *chosen : systemBrightness();
}

// ---- AppColors ---------------------------------------------------------------------------------

const QColor AppColors::scoreNone = QColor::fromRgba(0xFF9E9E9E);
const QColor AppColors::scoreFail = QColor::fromRgba(0xFFC62828);
const QColor AppColors::scorePass = QColor::fromRgba(0xFFEF6C00);
const QColor AppColors::scoreFair = QColor::fromRgba(0xFF9E9D24);
const QColor AppColors::scoreGood = QColor::fromRgba(0xFF2E7D32);
const QColor AppColors::scoreExcellent = QColor::fromRgba(0xFF1565C0);

// A missing, NaN or infinite score gets the neutral colour. Each limit belongs to the band above
// it: 5 is a pass, 9 is excellent.
QColor AppColors::score(std::optional<double> score) {
    if (!score || !std::isfinite(*score))
        return scoreNone;
    // Rounded before the limits are tested, so the colour agrees with a score shown to one
    // decimal: 4.95 counts as 5.0 and passes, 4.94 counts as 4.9 and fails.
    const double value = roundToTenth(*score);
    if (value < 5)
        return scoreFail;
    if (value < 6)
        return scorePass;
    if (value < 7)
        return scoreFair;
    if (value < 9)
        return scoreGood;
    return scoreExcellent;
}

// A t of 0 gives from and 1 gives to, with alpha mixed as well. A channel going from 200 to 255 at
// 0.4 becomes 222. The bounds keep a t outside 0 to 1 from producing an invalid colour.
QColor AppColors::lerp(const QColor& from, const QColor& to, double t) {
    auto mix = [t](int a, int b) { return qBound(0, qRound(a + (b - a) * t), 255); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

// Alpha is ignored, so a translucent colour has to be blended with what lies beneath it first.
double AppColors::relativeLuminance(const QColor& color) {
    return luminance(color.red(), color.green(), color.blue());
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black on white, which is 1.05 / 0.05.
double AppColors::contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppColors::inkOn(const QColor& ink, const QColor& background, double ratio) {
    const QColor opaque = background.alpha() == 255 ? background : QColor(background.rgb());
    // Near a luminance of 0.18 black and white contrast equally with the background; above it
    // black has more room, below it white.
    const QColor towards = relativeLuminance(opaque) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor out(ink.rgb());
    // An ink that already reaches the ratio is returned without any mixing. Each step mixes from
    // the original ink, not from the last result, so the shares are 5 %, 10 % and so on. Step 20
    // is pure black or white, which is also the answer when the ratio cannot be reached.
    for (int step = 1; step <= 20 && contrastRatio(out, opaque) < ratio; ++step)
        out = lerp(QColor(ink.rgb()), towards, step / 20.0);
    return out;
}

// Dark mode lightens by a fixed 40 % without measuring contrast; light mode searches for a shade
// that is dark enough.
QColor AppColors::readable(const QColor& color, Brightness brightness) {
    if (brightness == Brightness::dark)
        return lerp(color, Qt::white, 0.4);
    return lightInk(color);
}

// Finds the least darkening, in steps of 2 %, that makes the colour readable as text on a 16 %
// tint of itself over the light page.
QColor AppColors::lightInk(const QColor& color) {
    static QMutex mutex;
    static QHash<QRgb, QRgb> cache;
    // Held for the whole call, as the cache and the counter are shared by all callers, whatever
    // their thread.
    QMutexLocker lock(&mutex);
    const QRgb key = color.rgba();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return QColor::fromRgba(*it);
    ++g_inkComputations;
    const QColor page = QColor::fromRgba(0xFFF6F5F1);
    const QColor black(0, 0, 0, 255);
    QColor ink = black;
    for (int i = 0; i <= 50; ++i) {
        const QColor candidate = lerp(color, black, i / 50.0);
        const double alpha = 0.16;
        // The tint is worked out from the candidate, so it darkens along with it. The channels
        // stay fractional, without rounding to a QColor: black over the page gives a red of 246 *
        // 0.84 = 206.64.
        const double tr = candidate.red() * alpha + page.red() * (1 - alpha);
        const double tg = candidate.green() * alpha + page.green() * (1 - alpha);
        const double tb = candidate.blue() * alpha + page.blue() * (1 - alpha);
        const double lc = relativeLuminance(candidate);
        const double lt = luminance(tr, tg, tb);
        const double ratio = (std::max(lc, lt) + 0.05) / (std::min(lc, lt) + 0.05);
        // Candidates go from the original colour towards black, so the first to pass is the one
        // changed least. The last, pure black, passes easily against its own tint.
        if (ratio >= 4.5) {
            ink = candidate;
            break;
        }
    }
    cache.insert(key, ink.rgba());
    return ink;
}

// In dark mode a channel of 0 rises to 115; in light mode the colour is used as it is.
QColor AppColors::groupInk(const QColor& color, Brightness brightness) {
    if (brightness == Brightness::dark)
        return lerp(color, Qt::white, 0.45);
    return color;
}

int AppColors::lightInkComputations() {
    return g_inkComputations;
}

} // namespace brevalo
