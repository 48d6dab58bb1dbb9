#include "platform/login_store.h"

#include "support/task_wait.h"
#include "support/wait.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::waitTask;

TEST(StoredGoogleLoginTest, OnlyAnObjectWithAnAddressAndATokenIsALogin) {
    const StoredGoogleLogin login{QStringLiteral("a@b.cat"), QStringLiteral("tok")};
    EXPECT_EQ(StoredGoogleLogin::fromJson(login.toJson()), login);
    for (const char* json : {R"({"email":"a@b.cat","refreshToken":""})", R"({"email":"a@b.cat"})",
                             R"({"email":1,"refreshToken":"t"})", R"(["a"])", "not json", ""})
        EXPECT_EQ(StoredGoogleLogin::fromJson(json), std::nullopt) << json;
}

QString uniqueService() {
    return QStringLiteral("brevalo-test-%1").arg(QRandomGenerator::system()->generate64(), 0, 16);
}

// Without a secret service the login still works, for this session only.
TEST(SessionLoginStoreTest, NoSecretServiceKeepsTheLoginForTheSessionOnly) {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is there";
    auto store = systemLoginStore(uniqueService(), {});
    EXPECT_EQ(waitTask(store->read()), std::nullopt);
    const StoredGoogleLogin login{QStringLiteral("a@b.cat"), QStringLiteral("refresh-123")};
    waitTask(store->write(login));
    EXPECT_FALSE(store->keepsAcrossRestarts());
    EXPECT_EQ(waitTask(store->read()), login);
    waitTask(store->remove());
    EXPECT_EQ(waitTask(store->read()), std::nullopt);
}

// Run by tests/platform/with_secret_service.sh (a ctest of its own) against gnome-keyring.
TEST(SecretServiceLoginStore, KeepsTheLoginAcrossRestartsAndNeverInClearText) {
    if (qEnvironmentVariableIsEmpty("BREVALO_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "runs inside its own D-Bus session";
    const QString service = uniqueService();
    const QString token = QStringLiteral("refresh-%1").arg(QRandomGenerator::system()->generate64(), 0, 16);
    const StoredGoogleLogin login{QStringLiteral("mestra@example.com"), token};
    {
        auto store = systemLoginStore(service, {});
        EXPECT_EQ(waitTask(store->read()), std::nullopt);
        waitTask(store->write(login));
        EXPECT_TRUE(store->keepsAcrossRestarts());
    }
    // A new store, as after a restart of the program.
    auto again = systemLoginStore(service, {});
    EXPECT_EQ(waitTask(again->read()), login);
    EXPECT_TRUE(again->keepsAcrossRestarts());

    const QString dataFolder = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(dataFolder.isEmpty());
    // The keyring writes its files on its own time, each through a temporary file renamed into
    // place: wait until one is there, and skip a file that is gone by the time it is read.
    const QByteArray utf8 = token.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(token.utf16()), token.size() * 2);
    QStringList readFiles;
    QStringList leaking;
    const auto scan = [&] {
        readFiles.clear();
        leaking.clear();
        QDirIterator it(dataFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            readFiles << file.fileName();
            const QByteArray bytes = file.readAll();
            if (bytes.contains(utf8) || bytes.contains(utf16))
                leaking << file.fileName();
        }
        return !readFiles.isEmpty();
    };
    EXPECT_TRUE(test::pumpUntil(scan)) << "the keyring keeps its files there";
    EXPECT_TRUE(leaking.isEmpty()) << leaking.join(QStringLiteral(", ")).toStdString();

    waitTask(again->remove());
    EXPECT_EQ(waitTask(systemLoginStore(service, {})->read()), std::nullopt);
}

} // namespace
} // namespace brevalo
