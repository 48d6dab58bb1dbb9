#pragma once

#include "base/error_log.h"
#include "data/app_database.h"
#include "data/curriculum/curriculum_catalog.h"
#include "data/schema/schema.h"
#include "state/shared_values.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

namespace brevalo::test {

// An app scope over a fresh database file in a temp folder, with a fixed clock and an error log
// of its own, for tests of screens and shared state.
class ScopeFixture {
public:
    explicit ScopeFixture(QDateTime now = QDateTime(QDate(2026, 11, 16), QTime(10, 0)))
        : m_now(std::make_shared<QDateTime>(now)) {
        ErrorLog::Options logOptions;
        logOptions.folder = [path = m_dir.path()]() -> std::optional<QString> { return path; };
        logOptions.clock = [now = m_now] { return *now; };
        m_log = std::make_unique<ErrorLog>(logOptions);
        AppScope::Options options;
        options.openDatabase = [this]() -> std::unique_ptr<AppDatabase> {
            if (m_openFails)
                return std::make_unique<AppDatabase>(
                    m_dir.file(QStringLiteral("missing/folder/notara.sqlite")));
            return std::make_unique<AppDatabase>(m_dir.file(QStringLiteral("notara.sqlite")), schemaOpener());
        };
        options.clock = [now = m_now] { return *now; };
        options.errorLog = m_log.get();
        options.readCurriculum = [this](CurriculumStage stage) {
            return m_readCurriculum ? m_readCurriculum(stage) : loadStageCurriculum(stage);
        };
        scope = std::make_unique<AppScope>(std::move(options));
    }
    ~ScopeFixture() {
        // The worker lets go of the file before the next test (or the process end) comes, and
        // before the folder goes: a file it closed later would keep the folder.
        QFuture<void> closing = scope->closeDatabase();
        QDeadlineTimer patience(120000);
        while (!closing.isFinished() && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        scope.reset();
        QCoreApplication::processEvents();
    }

    // The next opening of the database fails (its folder does not exist).
    void setOpenFails(bool fails) { m_openFails = fails; }
    void setNow(const QDateTime& now) { *m_now = now; }
    // Reads the curriculum catalogues in place of their assets (none: the assets again).
    void setCurriculumReader(std::function<QFuture<CurriculumCatalog>(CurriculumStage)> read) {
        m_readCurriculum = std::move(read);
    }
    ErrorLog& log() { return *m_log; }
    QString folder() const { return m_dir.path(); }
    AppDatabase& db() { return scope->database(); }

    std::unique_ptr<AppScope> scope;

private:
    TempDir m_dir;
    std::shared_ptr<QDateTime> m_now;
    std::unique_ptr<ErrorLog> m_log;
    bool m_openFails = false;
    std::function<QFuture<CurriculumCatalog>(CurriculumStage)> m_readCurriculum;
};

} // namespace brevalo::test
