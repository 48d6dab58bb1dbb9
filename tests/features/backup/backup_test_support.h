#pragma once

#include "data/backup/backup_codec.h"
#include "data/settings_keys.h"
#include "features/backup/local_backups.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "support/app_scope_fixture.h"
#include "support/fake_native_services.h"
#include "support/wait.h"
#include "ui/widgets/snack_bar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>

namespace brevalo::test {

// The local backups of the scope without timers, into a folder of the test.
inline void useLocalBackupsIn(AppScope& scope, const QString& folder) {
    LocalBackupController::Options options;
    options.defaultFolder = [folder] { return folder; };
    options.startTimers = false;
    scope.local<LocalBackups>().setOptions(options);
}

// The visible dialog of that object name, in any window.
inline QDialog* visibleDialog(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->objectName() == name)
            return d;
        for (QDialog* d : top->findChildren<QDialog*>(name))
            if (d->isVisible())
                return d;
    }
    return nullptr;
}

// The child of that name that is on screen (a rebuilt view leaves hidden ones until deleted).
template <class T> T* visibleChild(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

inline QDialog* waitForDialog(const QString& name) {
    pumpUntil([&] { return visibleDialog(name) != nullptr; });
    return visibleDialog(name);
}

inline void click(QWidget* root, const QString& name) {
    deliverPosted(); // views rebuilt since leave nothing behind
    QPushButton* button = nullptr;
    for (QPushButton* b : root->findChildren<QPushButton*>(name))
        if (b->isVisibleTo(root->window()) || !button)
            button = b;
    ASSERT_TRUE(button) << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    button->click();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace brevalo::test
