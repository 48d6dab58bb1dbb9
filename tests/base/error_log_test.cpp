/*
 * Runs ErrorLog on a temporary folder with a clock and system text the tests control, so whole
 * entries can be compared as text, and checks describeErrorForLog separately. A typical test
 * records failures, waits on the future from read(), and compares the result with the file or with
 * recentEntries(), the copy in memory. Recording returns before the file is known to be written,
 * so a test waits on read() before it looks at the file.
 */
#include "base/app_error.h"
#include "base/error_log.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

using namespace brevalo;

// Makes failed expectations show readable text. GoogleTest finds this by argument-dependent
// lookup, so it has to be in QString's own namespace, the global one.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A failure type that exists only in these tests. Its description is the type name alone: the
// message stays out, as the table below shows with "not shown".
class StrayFailure : public Failure {
public:
    using Failure::Failure;
    QString typeName() const override { return QStringLiteral("StrayFailure"); }
};

// The exception is stored under the static type E, so pass the concrete failure: through a base
// class reference it would be sliced.
template <class E> std::exception_ptr ptr(E e) {
    return std::make_exception_ptr(std::move(e));
}

AppError appError(const QString& message) {
    return AppError(message);
}

// Matches the fixture's starting clock, so it fits only entries recorded before a test moves
// `now`.
const QString header = QStringLiteral("--- 2025-03-07 08:05:09 · windows (windows)");

class ErrorLogTest : public ::testing::Test {
protected:
    QString folder() const { return dir.path(); }
    QString logPath() const { return dir.file(QStringLiteral("registre-errors.txt")); }

    // The default `where` is swapped for the fixture's folder, which a default argument cannot ask
    // for because it has no object. Passing nullopt gives a log without a folder, which keeps its
    // entries in memory only.
    std::unique_ptr<ErrorLog> makeLog(qint64 cap = 65536, std::optional<QString> where = QString()) {
        if (where && where->isEmpty())
            where = folder();
        // The folder is captured by value because `where` ends with this call. The clock and
        // system text are read through `this` at each call, so tests can change them after the log
        // is made, and the log must not outlive the fixture.
        return std::make_unique<ErrorLog>(ErrorLog::Options{
            [where] { return where; },
            [this] { return now; },
            cap,
            [this] { return system; },
        });
    }

    // The marker tells a file that cannot be opened from an empty one.
    QString fileText() const {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<none>");
        return QString::fromUtf8(file.readAll());
    }

    // A failed ASSERT_TRUE returns from this helper only, and the test that called it goes on.
    void writeFile(const QByteArray& bytes) const {
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    test::TempDir dir;
    QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(8, 5, 9));
    QString system = QStringLiteral("Debian GNU/Linux 12");
};

TEST_F(ErrorLogTest, EntryHasHeaderWhereErrorAndUpToSixTrimmedStackLines) {
    auto log = makeLog();
    const QString longFrame = QString(250, u'x');
    // The six lines are counted before blank ones are dropped: "#0 first", the blank, "#1 second",
    // "#2", the long frame and "#4" use them up, so five are printed and "#5 seventh" is left out.
    // The long frame is cut from 250 characters to 200 plus an ellipsis.
    log->record(appError(QStringLiteral("No s'ha trobat l'alumne")),
                QStringLiteral("#0 first\n\n   #1 second   \n#2\n") + longFrame +
                    QStringLiteral("\n#4\n#5 seventh"),
                QStringLiteral("acció"));
    const QString entry = header + QStringLiteral("\nOn: acció\nError: AppError: No s'ha trobat l'alumne\n") +
                          QStringLiteral("  #0 first\n  #1 second\n  #2\n  ") + QString(200, u'x') +
                          QStringLiteral("…\n  #4\n");
    EXPECT_EQ(log->read().result(), entry);
    EXPECT_EQ(fileText(), entry);
    EXPECT_EQ(log->recentEntries(), QStringList{entry});
}

TEST_F(ErrorLogTest, WhereTagIsLeftOutWhenBlankAndCutWhenLong) {
    auto log = makeLog(65536, std::nullopt);
    // The two messages differ because the same failure twice at one instant would be recorded
    // once.
    log->record(appError(QStringLiteral("a")), std::nullopt, QStringLiteral("   "));
    log->record(appError(QStringLiteral("b")), std::nullopt, QString(200, u'w'));
    const QStringList entries = log->recentEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], header + QStringLiteral("\nError: AppError: a\n"));
    EXPECT_EQ(entries[1], header + QStringLiteral("\nOn: ") + QString(160, u'w') +
                              QStringLiteral("…\nError: AppError: b\n"));
}

TEST_F(ErrorLogTest, SameFailureWithinTenSecondsIsRecordedOnce) {
    auto log = makeLog();
    const QString stack = QStringLiteral("#0 save\n#1 tap");
    log->record(appError(QStringLiteral("x")), stack, QStringLiteral("acció"));
    now = now.addMSecs(9999);
    // Only the where tag differs from the first call, which shows that the tag is not part of the
    // key.
    log->record(appError(QStringLiteral("x")), stack, QStringLiteral("desfer")); // same key: skipped
    log->record(appError(QStringLiteral("y")), stack, QStringLiteral("acció"));  // another failure
    now = now.addMSecs(1);
    // The message is the same as in the previous entry, but another stack makes another key.
    log->record(appError(QStringLiteral("y")), QStringLiteral("#0 other"), QStringLiteral("acció"));
    // Exactly ten seconds after its twin the failure is recorded again, so the window ends just
    // short of 10000 ms.
    now = now.addSecs(10);
    log->record(appError(QStringLiteral("y")), QStringLiteral("#0 other"), QStringLiteral("acció"));
    log->record(appError(QStringLiteral("x")), stack, QStringLiteral("acció")); // last key differs now
    const QString text = log->read().result();
    // Five of the six calls count: x, y, y with the other stack, that y again after ten seconds,
    // and x once more.
    EXPECT_EQ(text.count(QStringLiteral("--- ")), 5);
    EXPECT_EQ(text.count(QStringLiteral("On: desfer")), 0);
    EXPECT_EQ(log->recentEntries().size(), 5);
}

TEST_F(ErrorLogTest, MemoryKeepsTheLastTwentyAndServesReadsWithoutAFolder) {
    auto log = makeLog(65536, std::nullopt);
    for (int i = 1; i <= 21; ++i)
        log->record(appError(QStringLiteral("fallada %1").arg(i)), std::nullopt, {});
    const QStringList entries = log->recentEntries();
    ASSERT_EQ(entries.size(), 20);
    // The newline in the searched text keeps "fallada 2" from matching "fallada 20". With 21
    // entries recorded, number 1 is the one that fell out.
    EXPECT_TRUE(entries.first().contains(QStringLiteral("fallada 2\n")));
    EXPECT_TRUE(entries.last().contains(QStringLiteral("fallada 21\n")));
    EXPECT_EQ(log->read().result(), entries.join(QString()));
    EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(ErrorLogTest, AppendsRunOneAfterTheOtherAndReadWaitsForThem) {
    auto log = makeLog();
    // Sixty entries are more than the twenty kept in memory, so finding them all shows that read()
    // used the file and waited for the queued appends. Each has its own stack, or the repeats
    // would be skipped.
    for (int i = 0; i < 60; ++i)
        log->record(StrayFailure(), QStringLiteral("#0 frame %1").arg(i), QStringLiteral("feina %1").arg(i));
    const QString text = log->read().result();
    QStringList order;
    const QRegularExpression tag(QStringLiteral("On: feina (\\d+)"));
    for (auto it = tag.globalMatch(text); it.hasNext();)
        order << it.next().captured(1);
    QStringList expected;
    for (int i = 0; i < 60; ++i)
        expected << QString::number(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(fileText(), text);
    EXPECT_FALSE(QFile::exists(logPath() + QStringLiteral(".nou")));
}

TEST_F(ErrorLogTest, FileOverTheCapDropsWholeOldestEntries) {
    // Earlier runs left a log just under 64 KiB.
    QByteArray old;
    int count = 0;
    // An entry here takes 115 bytes, so the loop stops at 569 entries and 65435 bytes. The new
    // entry adds 385, which makes 65820, 284 over the cap: at least the three oldest have to go.
    while (old.size() < 65536 - 200) {
        old += QStringLiteral("--- 2025-01-01 10:00:00 · windows (windows)\nError: AppError: antiga %1 %2\n")
                   .arg(count++, 4, 10, QLatin1Char('0'))
                   .arg(QString(40, u'.'))
                   .toUtf8();
    }
    writeFile(old);
    auto log = makeLog();
    log->record(appError(QString(290, u'n')), QStringLiteral("#0 a\n#1 b\n#2 c"), QStringLiteral("acció"));
    const QString text = log->read().result();
    EXPECT_LE(text.toUtf8().size(), 65536);
    EXPECT_TRUE(text.startsWith(QStringLiteral("--- 2025-01-01")));
    EXPECT_FALSE(text.contains(QStringLiteral("antiga 0000 ")));
    // The last of the old entries must survive, since dropping starts from the front.
    EXPECT_TRUE(text.contains(QStringLiteral("antiga %1 ").arg(count - 1, 4, 10, QLatin1Char('0'))));
    EXPECT_TRUE(text.endsWith(log->recentEntries().last()));
    // Only whole entries went: what is left is the old log's tail plus the new entry.
    EXPECT_TRUE(QString::fromUtf8(old).endsWith(text.left(text.size() - log->recentEntries().last().size())));
}

TEST_F(ErrorLogTest, CapCountsUtf8BytesNotCharacters) {
    const QByteArray accented =
        (QStringLiteral("--- 2025-01-01 10:00:00 · windows (windows)\nError: AppError: ") +
         QString(200, u'à') + QStringLiteral("\n"))
            .toUtf8();
    writeFile(accented + accented); // about 540 characters, 900 bytes
    auto log = makeLog(950);
    // Each old entry is 262 characters but 463 bytes, and the new one is 67 bytes. Together that
    // is 993 bytes, over the cap of 950, so one old entry goes; counted in characters, 590, all
    // three would have stayed.
    log->record(appError(QStringLiteral("nova")), std::nullopt, {});
    const QString text = log->read().result();
    EXPECT_LT(QString::fromUtf8(accented + accented).size() + log->recentEntries().last().size(), 950);
    EXPECT_EQ(text, QString::fromUtf8(accented) + log->recentEntries().last());
}

TEST_F(ErrorLogTest, EntryAloneOverTheCapReplacesTheFile) {
    writeFile("--- 2025-01-01 10:00:00 · windows (windows)\nError: AppError: antiga\n");
    auto log = makeLog(100);
    // The message alone is 250 letters against a cap of 100 bytes. The newest entry is still
    // written whole, and everything older is dropped.
    log->record(appError(QString(250, u'z')), std::nullopt, QStringLiteral("acció"));
    EXPECT_EQ(log->read().result(), log->recentEntries().last());
}

TEST_F(ErrorLogTest, FailedAppendLosesTheEntryInTheFileOnly) {
    auto log = makeLog();
    log->record(appError(QStringLiteral("primera")), std::nullopt, {});
    const QString first = log->read().result();
    // A directory with the sibling's name blocks the write even for a user whom file permissions
    // would not stop.
    ASSERT_TRUE(
        QDir(folder()).mkdir(QStringLiteral("registre-errors.txt.nou"))); // the sibling cannot be written
    log->record(appError(QStringLiteral("segona")), std::nullopt, {});
    EXPECT_EQ(log->read().result(), first);
    // Memory holds both entries although the file has only the first, and read() returned the
    // file's version.
    EXPECT_EQ(log->recentEntries().size(), 2);
    ASSERT_TRUE(QDir(folder()).rmdir(QStringLiteral("registre-errors.txt.nou")));
    log->record(appError(QStringLiteral("tercera")), std::nullopt, {});
    // Once the obstacle is gone appends work again, but "segona" is not written late: the file
    // goes from the first entry straight to the third.
    EXPECT_EQ(log->read().result(), first + log->recentEntries().last());
}

TEST_F(ErrorLogTest, UnreadableFileFallsBackToMemoryAndIsLeftAlone) {
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the file cannot be decoded as text.
    writeFile("--- \xff\xfe not text\n");
    auto log = makeLog();
    log->record(appError(QStringLiteral("x")), std::nullopt, {});
    EXPECT_EQ(log->read().result(), log->recentEntries().join(QString()));
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The append must not replace a file it could not read, so the bytes are compared raw, without
    // decoding.
    EXPECT_EQ(file.readAll(), QByteArray("--- \xff\xfe not text\n"));
}

TEST_F(ErrorLogTest, CreatesAMissingFolder) {
    // Neither `a` nor `a/b` exists yet, so more than one level has to be created.
    const QString nested = dir.file(QStringLiteral("a/b"));
    auto log = makeLog(65536, nested);
    log->record(appError(QStringLiteral("x")), std::nullopt, {});
    log->read().waitForFinished();
    EXPECT_TRUE(QFile::exists(nested + QStringLiteral("/registre-errors.txt")));
}

TEST_F(ErrorLogTest, SupportReport) {
    // Ten characters over the 120 that the report shows, so the ellipsis appears.
    system = QString(130, u's');
    auto log = makeLog();
    const QString head = QStringLiteral("Brevalo 1.0.23 · windows (windows)\nSistema: ") +
                         QString(120, u's') + QStringLiteral("…\nData: 2025-03-07 08:05:09\n\n");
    EXPECT_EQ(log->supportReport().result(), head + QStringLiteral("Cap error apuntat."));

    log->record(appError(QStringLiteral("x")), std::nullopt, QStringLiteral("acció"));
    // Entries end in a newline and the report does not, hence the trim.
    EXPECT_EQ(log->supportReport().result(), head + log->recentEntries().last().trimmed());
}

TEST(DescribeErrorForLogTest, DescribesEachKind) {
    using Kind = ConnectionFailure::Kind;
    // Optional parts vanish with their separators: a system code of 0 prints no "sistema", and a
    // format failure without a position prints no brackets. The TLS text is withheld because it
    // may hold an address with a token, and an argument failure names the argument but not the "m"
    // given with it. Wrappers give way to their innermost cause, unless it is null. Messages keep
    // their first line and at most 300 characters, a blank one leaves the type name alone, and a
    // thrown int is described by its type.
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {ptr(SqliteFailure(2067, QStringLiteral("UNIQUE constraint failed: students.id"))),
         QStringLiteral("SqliteFailure: codi 2067: UNIQUE constraint failed: students.id")},
        {ptr(FileSystemFailure(QStringLiteral("No s'ha pogut escriure"), QStringLiteral("/d/f"), 112,
                               QStringLiteral("Disc ple"))),
         QStringLiteral("FileSystemFailure: No s'ha pogut escriure · sistema 112: Disc ple")},
        {ptr(FileSystemFailure(QStringLiteral("No hi és"), {}, 0, {}, FileSystemFailure::Kind::PathNotFound)),
         QStringLiteral("PathNotFoundFailure: No hi és")},
        {ptr(ConnectionFailure(Kind::Socket, QStringLiteral("Connection refused"), 111)),
         QStringLiteral("SocketFailure: Connection refused · sistema 111")},
        {ptr(ConnectionFailure(Kind::HttpSocket, QStringLiteral("reset"))),
         QStringLiteral("HttpSocketFailure: reset")},
        {ptr(ConnectionFailure(Kind::Timeout, QStringLiteral("30 s"))),
         QStringLiteral("TimeoutFailure: 30 s")},
        {ptr(ConnectionFailure(Kind::Tls, QStringLiteral("https://host/?token=secret"))),
         QStringLiteral("TlsFailure")},
        {ptr(NativeChannelFailure(QStringLiteral("print_failed"), QStringLiteral("no respon"))),
         QStringLiteral("NativeChannelFailure: print_failed: no respon")},
        {ptr(NativeChannelFailure(QStringLiteral("cancel"), {})),
         QStringLiteral("NativeChannelFailure: cancel")},
        {ptr(AppError(QStringLiteral("No s'ha pogut crear el zip"))),
         QStringLiteral("AppError: No s'ha pogut crear el zip")},
        {ptr(FormatFailure(QStringLiteral("Caràcter inesperat"), 17)),
         QStringLiteral("FormatFailure: Caràcter inesperat (posició 17)")},
        {ptr(FormatFailure(QStringLiteral("Buit"))), QStringLiteral("FormatFailure: Buit")},
        {ptr(ArgumentFailure(QStringLiteral("group"), QStringLiteral("m"))),
         QStringLiteral("ArgumentFailure: argument group")},
        {ptr(ArgumentFailure({})), QStringLiteral("ArgumentFailure: argument ?")},
        {ptr(WrappedFailure(nullptr, QStringLiteral("sense causa"))),
         QStringLiteral("WrappedFailure: sense causa")},
        {ptr(RemoteFailure(ptr(ProviderFailure(ptr(AppError(QStringLiteral("dins"))))))),
         QStringLiteral("AppError: dins")},
        {ptr(std::runtime_error("first line\nsecond line")),
         QStringLiteral("std::runtime_error: first line")},
        {ptr(StrayFailure(QStringLiteral("not shown"))), QStringLiteral("StrayFailure")},
        {ptr(AppError(QStringLiteral("   "))), QStringLiteral("AppError")},
        {ptr(AppError(QString(400, u'm'))),
         QStringLiteral("AppError: ") + QString(300, u'm') + QStringLiteral("…")},
        {ptr(42), QStringLiteral("int")},
    };
    for (const auto& [failure, description] : cases)
        EXPECT_EQ(describeErrorForLog(failure), description);

    // An exception thrown by the JSON library itself is reported as a FormatFailure. The position
    // counts bytes from one: the stray bracket is the seventh.
    try {
        const auto parsed = nlohmann::json::parse("{\"a\": ]");
        // Reached only if the malformed text parses, which has to fail the test.
        ADD_FAILURE() << parsed.dump();
    } catch (...) {
        const QString text = describeErrorForLog(std::current_exception());
        EXPECT_TRUE(text.startsWith(QStringLiteral("FormatFailure: "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" (posició 7)"))) << text.toStdString();
    }
}

TEST(DescribeErrorForLogTest, NeverCutsASurrogatePair) {
    // The emoji takes two UTF-16 units, numbers 300 and 301, so a cut at 300 would keep half of
    // it. The cut moves back to 299 instead.
    const QString text = QString(299, u'a') + QStringLiteral("😀") + QStringLiteral("tail");
    EXPECT_EQ(describeErrorForLog(ptr(AppError(text))),
              QStringLiteral("AppError: ") + QString(299, u'a') + QStringLiteral("…"));
}

} // namespace
