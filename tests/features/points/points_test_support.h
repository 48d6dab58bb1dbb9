#pragma once

#include "data/app_database.h"
#include "data/repositories/points_repository.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace brevalo::test::points {

// The first visible top-level widget with that object name, or null.
inline QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            return w;
    return nullptr;
}

// Waits for a visible top-level widget of that name.
template <class T = QWidget> T* waitForTopLevel(const QString& name) {
    pumpUntil([&] { return topLevel(name) != nullptr; });
    return qobject_cast<T*>(topLevel(name));
}

// Every reason, archived ones included, by sort order then id.
inline QList<PointReason> allReasons(AppDatabase& db) {
    return await(db.run([](Db& s) { return PointsRepository::getReasons(s, true); }));
}

inline QList<PointReason> activeReasons(AppDatabase& db) {
    return await(db.run([](Db& s) { return PointsRepository::getReasons(s); }));
}

inline qint64 reasonId(AppDatabase& db, const QString& label) {
    for (const PointReason& r : allReasons(db))
        if (r.label == label)
            return r.id;
    return 0;
}

inline qint64 addPoint(AppDatabase& db, const QString& day, qint64 groupId, qint64 studentId,
                       const QString& label, qint64 value, std::optional<qint64> reasonId = std::nullopt) {
    return await(db.transaction([=](Db& s) {
        return PointsRepository::addPoint(s, day, groupId, label, reasonId, studentId, value);
    }));
}

inline QList<PointEvent> groupPoints(AppDatabase& db, qint64 groupId) {
    return await(db.run([groupId](Db& s) {
        return PointsRepository::getGroupPoints(s, groupId, QStringLiteral("0000-01-01"),
                                                QStringLiteral("9999-12-31"));
    }));
}

// A window with a messenger of its own, to host one page the way a tab of the group shell is.
struct Host {
    explicit Host(QSize size = QSize(1280, 800)) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        messenger = new SnackMessenger(window.get());
        window->resize(size);
    }
    void put(QWidget* page) {
        window->layout()->addWidget(page);
        window->show();
    }
    QString snackText() const { return messenger->current() ? messenger->current()->text() : QString(); }

    std::unique_ptr<QWidget> window;
    SnackMessenger* messenger = nullptr;
};

} // namespace brevalo::test::points
