#pragma once

#include "ui/theme.h"

#include <QDir>
#include <QString>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace brevalo::test {

// The folder BREVALO_SCREENSHOTS names, made when missing; empty when screenshots are off.
inline QString screenshotFolder() {
    const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

// "light" or "dark", as the file names end.
inline QString themeName(Brightness brightness) {
    return brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Runs `draw` in each theme in turn, the theme applied; the light one is back at the end.
inline void inEachTheme(const std::function<void(Brightness)>& draw) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        draw(brightness);
    }
    applyTheme(Brightness::light);
}

// Writes what `widget` draws now to "<folder>/<name>.png".
inline void saveScreenshot(QWidget* widget, const QString& folder, const QString& name) {
    EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
        << name.toStdString();
}

// A screenshot test over the fixture `Base`: skipped when BREVALO_SCREENSHOTS names no folder,
// and back in the light theme afterwards.
template <class Base = ::testing::Test> class ScreenshotTest : public Base {
protected:
    void SetUp() override {
        folder = screenshotFolder();
        if (folder.isEmpty())
            GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";
        Base::SetUp();
    }
    void TearDown() override {
        if (!folder.isEmpty())
            Base::TearDown();
        applyTheme(Brightness::light);
    }
    void saveAs(QWidget* widget, const QString& name) { saveScreenshot(widget, folder, name); }

    QString folder;
};

} // namespace brevalo::test
