#pragma once

#include "data/app_database.h"
#include "data/repositories/settings_repository.h"
#include "shell/routes.h"
#include "state/shared_values.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace brevalo::test {

// A window showing the scope's router with the app's messenger on it, as the running app has.
class RoutedWindow {
public:
    explicit RoutedWindow(AppScope& scope, QSize size = QSize(1280, 800)) : m_scope(scope) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(appRouter(scope).view());
        messenger = new SnackMessenger(window.get());
        setAppMessenger(messenger);
        // As the running app does: pages pushed for a result go through the router.
        setRoutePusher([](QWidget* context, QString location) -> QCoro::Task<QVariant> {
            Router* r = Router::of(context);
            if (!r)
                co_return QVariant();
            co_return co_await r->push(location);
        });
        window->resize(size);
        window->show();
    }
    ~RoutedWindow() {
        setAppMessenger(nullptr);
        setRoutePusher({});
        // The router keeps its view; take it out before the window goes.
        if (QWidget* view = appRouter(m_scope).view())
            view->setParent(nullptr);
        window.reset();
    }

    template <class T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    // Waits until a widget with that name is there.
    template <class T> T* waitFor(const QString& name) const {
        pumpUntil([&] { return find<T>(name) != nullptr; });
        return find<T>(name);
    }
    QString snackText() const {
        SnackBar* snack = messenger->current();
        return snack != nullptr ? snack->text() : QString();
    }

    std::unique_ptr<QWidget> window;
    SnackMessenger* messenger = nullptr;

private:
    AppScope& m_scope;
};

// The first visible top-level dialog with that object name, or null.
inline QDialog* openDialog(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible() && d->objectName() == name)
            return d;
    return nullptr;
}

inline void setSetting(AppScope& scope, const QString& key, const QString& value) {
    await(scope.database().transaction([=](Db& db) { SettingsRepository::setValue(db, key, value); }));
}

} // namespace brevalo::test
