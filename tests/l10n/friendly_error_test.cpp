/*
 * Checks how a failure becomes a phrase for the user. Helpers build failures as exception
 * pointers, some of them thrown by a real SQLite database, and friendlyError must find the phrase
 * after looking through wrappers. knownErrorText gives the same phrases but none where only the
 * general text with a code would apply. Unwrapping has a limit of eight steps, which is tested on
 * both sides.
 */
#include "base/app_error.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"

#include <gtest/gtest.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <ostream>

using namespace brevalo;

// Lets GoogleTest print a QString as text in failure messages. It is found by argument-dependent
// lookup, so it has to be in QString's own namespace, here the global one, and not in the unnamed
// namespace below.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A failure kind the error texts know nothing about.
class StrayFailure : public Failure {
public:
    using Failure::Failure;
    // This name is what the user is expected to see as the code when no better phrase exists.
    QString typeName() const override { return QStringLiteral("StrayFailure"); }
};

// Written out and not taken from the catalogue, so a changed wording there shows up as a failing
// test.
const QString busy = QStringLiteral("les dades estaven ocupades; torna-ho a provar d'aquí a un moment");
const QString storage = QStringLiteral("no s'ha pogut llegir o escriure a la memòria de l'aparell");
const QString noSpace = QStringLiteral("l'aparell no té espai lliure");
const QString offline = QStringLiteral("no s'ha pogut connectar; mira la connexió a internet");

QString unexpected(const QString& code) {
    return QStringLiteral("alguna cosa no ha anat bé (codi %1)").arg(code);
}

// Taking E by value keeps the static type. make_exception_ptr copies exactly that type, so passing
// a reference to a base class would lose the derived part.
template <class E> std::exception_ptr ptr(E e) {
    return std::make_exception_ptr(std::move(e));
}

std::exception_ptr sqlite(int code) {
    return ptr(SqliteFailure(code, QStringLiteral("sqlite says no")));
}

// Wraps from the inside out: inner ends up below the given number of layers, and 0 returns it
// unchanged.
std::exception_ptr wrappedTimes(int times, std::exception_ptr inner) {
    for (int i = 0; i < times; ++i)
        inner = ptr(WrappedFailure(inner));
    return inner;
}

// The driver's own exception for a statement that fails.
std::exception_ptr driverFailure(const char* sql) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The row 'a' is there so that inserting 'a' again breaks the UNIQUE rule.
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE); INSERT INTO t (name) VALUES ('a');");
    try {
        db.exec(sql);
    } catch (...) {
        // The pointer keeps the exception alive after the in-memory database is closed on return.
        return std::current_exception();
    }
    // Empty when the statement works after all, which the callers must not take for a failure.
    return {};
}

struct Case {
    const char* label;
    std::exception_ptr failure;
    QString phrase;
};

class FriendlyErrorTest : public ::testing::Test {
protected:
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QStringLiteral("ca"));
};

TEST_F(FriendlyErrorTest, GivesThePhraseOfEachKindOfFailure) {
    // SQLite keeps the basic code in the low byte of an extended one: 5 | (1 << 8) is 261 and must
    // still read as busy. When no phrase fits, the whole code is shown: 2067 is 19 + 8 × 256, and
    // the user sees 2067, not 19. For file errors the disk-full codes win over the system's
    // message, which is otherwise trimmed and used unless blank. A driver exception built without
    // a code is expected as 1.
    const std::vector<Case> cases = {
        {"locked, wrapped by a provider and the worker", ptr(RemoteFailure(ptr(ProviderFailure(sqlite(6))))),
         busy},
        {"busy", sqlite(5), busy},
        {"busy recovery (extended)", sqlite(5 | (1 << 8)), busy},
        {"read-only", sqlite(8), storage},
        {"I/O error (extended)", sqlite(10 | (13 << 8)), storage},
        {"corrupt", sqlite(11), storage},
        {"cannot open", sqlite(14), storage},
        {"not a database", sqlite(26), storage},
        {"full", sqlite(13), noSpace},
        {"unique constraint", sqlite(2067), unexpected(QStringLiteral("2067"))},
        {"rollback failure shows its cause", ptr(RollbackFailure(sqlite(13))), noSpace},
        {"disk full",
         ptr(FileSystemFailure(QStringLiteral("x"), QStringLiteral("/a"), 112, QStringLiteral("ple"))),
         noSpace},
        {"handle disk full", ptr(FileSystemFailure(QStringLiteral("x"), {}, 39, {})), noSpace},
        {"system message, trimmed",
         ptr(FileSystemFailure(QStringLiteral("x"), {}, 19, QStringLiteral("  El disc està protegit.\r\n"))),
         QStringLiteral("El disc està protegit.")},
        {"system error with a blank message",
         ptr(FileSystemFailure(QStringLiteral("x"), {}, 5, QStringLiteral(" "))), storage},
        {"no system error",
         ptr(FileSystemFailure(QStringLiteral("x"), {}, 0, {}, FileSystemFailure::Kind::PathNotFound)),
         storage},
        {"standard file-system error keeps the system message",
         ptr(std::filesystem::filesystem_error("write", std::error_code(ENOSPC, std::generic_category()))),
         QString::fromStdString(std::error_code(ENOSPC, std::generic_category()).message())},
        {"time-out", ptr(ConnectionFailure(ConnectionFailure::Kind::Timeout, QStringLiteral("t"))), offline},
        {"certificate", ptr(ConnectionFailure(ConnectionFailure::Kind::TlsCertificate, {})), offline},
        {"app error, unchanged", ptr(AppError(QStringLiteral("No s'ha pogut crear el zip"))),
         QStringLiteral("No s'ha pogut crear el zip")},
        {"native channel gives its code",
         ptr(NativeChannelFailure(QStringLiteral("print_failed"), QStringLiteral("m"))),
         unexpected(QStringLiteral("print_failed"))},
        {"unknown failure of ours", ptr(StrayFailure(QStringLiteral("m"))),
         unexpected(QStringLiteral("StrayFailure"))},
        {"standard failure", ptr(std::runtime_error("boom")),
         unexpected(QStringLiteral("std::runtime_error"))},
        {"not an exception class", ptr(42), unexpected(QStringLiteral("int"))},
        {"wrapper without a cause", ptr(WrappedFailure(nullptr, QStringLiteral("m"))),
         unexpected(QStringLiteral("WrappedFailure"))},
        {"eight wrappers are looked through", wrappedTimes(8, sqlite(6)), busy},
        {"driver: no such table", driverFailure("SELECT * FROM missing"), unexpected(QStringLiteral("1"))},
        {"driver: unique constraint", driverFailure("INSERT INTO t (name) VALUES ('a')"),
         unexpected(QStringLiteral("2067"))},
        {"driver exception built with a code only", ptr(SQLite::Exception("locked", 6)), busy},
        {"driver exception without a code", ptr(SQLite::Exception("not open")),
         unexpected(QStringLiteral("1"))},
    };
    for (const Case& c : cases) {
        // An empty pointer would mean that a helper did not fail as intended, so the test stops
        // instead of checking the wrong thing.
        ASSERT_TRUE(c.failure) << c.label;
        EXPECT_EQ(friendlyError(c.failure, *l10n), c.phrase) << c.label;
    }
}

TEST_F(FriendlyErrorTest, TakesAFailureByReference) {
    const AppError error(QStringLiteral("No s'ha trobat l'alumne"));
    EXPECT_EQ(friendlyError(error, *l10n), QStringLiteral("No s'ha trobat l'alumne"));
    const RemoteFailure remote(sqlite(6));
    // Wrappers are looked through for a failure passed by reference just as for a pointer.
    EXPECT_EQ(friendlyError(remote, *l10n), busy);
    EXPECT_EQ(friendlyError(std::logic_error("x"), *l10n), unexpected(QStringLiteral("std::logic_error")));
}

TEST_F(FriendlyErrorTest, KnownTextIsNoneWhereTheFallbackApplies) {
    // These three have a code or type name but no phrase of their own; friendlyError would show
    // the general text for them.
    EXPECT_EQ(knownErrorText(sqlite(2067), *l10n), std::nullopt);
    EXPECT_EQ(knownErrorText(ptr(std::runtime_error("x")), *l10n), std::nullopt);
    EXPECT_EQ(knownErrorText(ptr(NativeChannelFailure(QStringLiteral("c"), {})), *l10n), std::nullopt);
    EXPECT_EQ(knownErrorText(ptr(ProviderFailure(ptr(AppError(QStringLiteral("Cap"))))), *l10n),
              std::optional<QString>(QStringLiteral("Cap")));
}

TEST_F(FriendlyErrorTest, UnwrappingStopsAfterEightSteps) {
    EXPECT_EQ(knownErrorText(wrappedTimes(8, sqlite(6)), *l10n), std::optional<QString>(busy));
    EXPECT_EQ(knownErrorText(wrappedTimes(9, sqlite(6)), *l10n), std::nullopt);
    const FailureRef nine = wrappedTimes(9, sqlite(6));
    // After eight steps the ninth wrapper is what remains, so the facts name it and the locked
    // database inside is not reached.
    EXPECT_EQ(failureFacts(nine.unwrapped()).typeName, QStringLiteral("WrappedFailure"));
}

TEST_F(FriendlyErrorTest, NullFailureStillGetsAPhrase) {
    // No exception is held, so there is no type to name and a fixed one takes its place.
    EXPECT_EQ(friendlyError(std::exception_ptr(), *l10n), unexpected(QStringLiteral("UnknownFailure")));
}

TEST(FailureFactsTest, DriverExceptionIsASqliteFailureByItsExtendedCode) {
    const FailureFacts facts = failureFacts(driverFailure("INSERT INTO t (name) VALUES ('a')"));
    EXPECT_EQ(facts.family, FailureFacts::Family::Sqlite);
    EXPECT_EQ(facts.typeName, QStringLiteral("SqliteFailure"));
    // The extended code must survive; the basic 19 alone would not tell a unique constraint from
    // other constraints.
    EXPECT_EQ(facts.sqliteExtendedCode, 2067);
}

} // namespace
