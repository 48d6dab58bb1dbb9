#pragma once

#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo::test {

// A fresh scope and a host window for one page, whose snacks stay until the test reads them, with
// ways to find what shows.
class PageFixture : public ::testing::Test {
protected:
    // `host` at `size`, one column without margins, with its snack messenger.
    void setUpHost(QSize size, int snackTimeMs = 600000) {
        host.resize(size);
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        messenger = new SnackMessenger(&host);
        messenger->setDisplayTime(snackTimeMs);
    }
    // The group "1r ESO A" of `options`, in a database with none of the terms it starts with: the
    // test seeds its own.
    qint64 seedGroupWithoutTerms(const seed::GroupOptions& options) {
        const qint64 id = seed::group(f.db(), QStringLiteral("1r ESO A"), options);
        await(f.db().run([](Db& db) { db.exec(QStringLiteral("DELETE FROM terms")); }));
        return id;
    }

    template <class F> auto write(F fn) { return await(f.db().transaction(std::move(fn))); }
    template <class W = QWidget> W* shown(const QString& name) {
        for (W* w : host.findChildren<W*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    template <class W = QWidget> W* waitShown(const QString& name) {
        pumpUntil([&] { return shown<W>(name) != nullptr; });
        return shown<W>(name);
    }
    QString snackText() { return messenger->current() ? messenger->current()->text() : QString(); }
    QPushButton* snackAction() {
        return messenger->current()
                   ? messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action"))
                   : nullptr;
    }
    bool waitSnack(const QString& text) {
        return pumpUntil([&] { return snackText() == text; });
    }
    // A shown window of its own (a dialog outside the host) by its object name.
    static QWidget* topLevel(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return w;
        return nullptr;
    }
    static QWidget* waitTopLevel(const QString& name) {
        pumpUntil([&] { return topLevel(name) != nullptr; });
        return topLevel(name);
    }

    ScopeFixture f;
    QWidget host;
    SnackMessenger* messenger = nullptr;
};

} // namespace brevalo::test
