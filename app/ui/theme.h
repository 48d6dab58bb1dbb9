#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPalette>

#include <optional>

class QApplication;

namespace brevalo {

enum class Brightness { light, dark };

// The colour roles the screens draw with. The first group is fixed per brightness; the rest are
// the tones generated from the seed colour 0xFF3B5BDB.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, surfaceTint;
    // Generated tones.
    QColor secondary, onSecondary;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim;
};

// Text styles of the theme; sizes are logical pixels.
struct TextStyles {
    QFont headlineSmall;
    QFont titleLarge;
    QFont titleMedium;
    QFont titleSmall;
    QFont bodyLarge;
    QFont bodyMedium;
    QFont bodySmall;
    QFont labelLarge;
    QFont labelMedium;
    QFont labelSmall;
    QFont appBarTitle;     // 22 px, 700, -0.2
    QFont buttonLabel;     // filled and outlined buttons: 15 px, 700
    QFont textButtonLabel; // 14 px, 700
    QFont navLabelSelected;
    QFont navLabel;
};

// Sizes and radii of the components, in logical pixels.
struct ThemeShapes {
    int appBarHeight = 64;
    int navigationBarHeight = 72;
    int navigationIndicatorRadius = 14;
    int cardRadius = 18;
    int fabRadius = 18;
    int buttonRadius = 14;
    int buttonMinWidth = 64;
    int buttonMinHeight = 48;
    int buttonPaddingX = 20;
    int buttonPaddingY = 12;
    int textButtonRadius = 12;
    int chipRadius = 12;
    int inputRadius = 14;
    int dialogRadius = 24;
    int sheetRadius = 24;
    int menuRadius = 14;
    int snackRadius = 14;
    int minTapTarget = 48;
};

struct AppTheme {
    Brightness brightness = Brightness::light;
    ColorScheme scheme;
    TextStyles text;
    ThemeShapes shapes;
    QPalette palette;
    QColor inputFill;    // filled input fields
    QColor inputBorder;  // border of an enabled input field
    QColor appBarShadow; // shadow under a scrolled-under app bar
    bool isDark() const { return brightness == Brightness::dark; }
};

AppTheme buildTheme(Brightness brightness);
const AppTheme& lightTheme();
const AppTheme& darkTheme();
const AppTheme& themeFor(Brightness brightness);

// The theme last applied to the application (the light one before any).
const AppTheme& currentTheme();

// Installs the app style (once) and the palette and font of `brightness` on the application.
void applyTheme(Brightness brightness);

// Announces each switch of theme made by `applyTheme`.
class ThemeSignals : public QObject {
    Q_OBJECT
public:
    static ThemeSignals& instance();

Q_SIGNALS:
    void changed(brevalo::Brightness brightness);
    // The system's light or dark setting changed, or may have; see `watchSystemTheme`.
    void systemChanged();
};

// From here on `ThemeSignals::systemChanged` tells of each change of the palette the platform gives
// the program, where the desktop offers no light or dark setting of its own (`SystemTheme` tells of
// that one). Calling it again does nothing more.
void watchSystemTheme();

// The brightness the desktop asks for: its own light or dark setting where it offers one, else
// judged from the palette the platform gives the application.
Brightness systemBrightness();

// The brightness to use: the chosen one, or the system's when the user follows the system.
Brightness effectiveBrightness(std::optional<Brightness> chosen);

// Colour rules shared by every screen.
class AppColors {
public:
    // Band colour of a 0-10 score rounded to one decimal; grey without a score.
    static QColor score(std::optional<double> score);
    // A text colour of the same hue that reads well on the page in `brightness`.
    static QColor readable(const QColor& color, Brightness brightness);
    // The ink of `color` for light surfaces: contrast 4.5 against its own 16 % tint.
    static QColor lightInk(const QColor& color);
    // `ink` moved towards black or white (whichever the background is further from) until it
    // reaches `ratio` against `background`.
    static QColor inkOn(const QColor& ink, const QColor& background, double ratio = 4.5);
    // Colour of a group's dot and text.
    static QColor groupInk(const QColor& color, Brightness brightness);

    // Linear interpolation of each channel (alpha included).
    static QColor lerp(const QColor& from, const QColor& to, double t);
    static double relativeLuminance(const QColor& color);
    static double contrastRatio(const QColor& a, const QColor& b);

    // How many inks have been computed (not served from the cache); for tests.
    static int lightInkComputations();

    static const QColor scoreNone;
    static const QColor scoreFail;
    static const QColor scorePass;
    static const QColor scoreFair;
    static const QColor scoreGood;
    static const QColor scoreExcellent;
};

} // namespace brevalo
