// Texts bound and looked up by their bytes behave as the same texts taken through QString: stored
// with the same bytes, and matched exactly when their QStrings are equal.
#include "data/db.h"
#include "data/sync/sync_binds.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace brevalo;

namespace {

const std::vector<std::string> kTexts = {
    "",
    "abc",
    "Bé",
    "àèò ç 😀",
    std::string("a\0b", 3),
    "\xEF\xBB\xBF"
    "abc",          // a leading byte order mark
    "\xEF\xBB\xBF", // only the mark
    "\xEF\xBB\xBF\xEF\xBB\xBF"
    "abc",              // two marks
    "a\xEF\xBB\xBF",    // the mark further on
    "\xEF\xBF\xBE",     // U+FFFE
    "a\xC3",            // cut in the middle of a character
    "\xC0\xAF",         // overlong
    "\xED\xA0\x80",     // a surrogate
    "\xF4\x90\x80\x80", // past U+10FFFF
    "\xFF"
    "x",
    "\xEF\xBF\xBD"
    "x", // U+FFFD, what the broken ones become
};

std::string throughQString(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toStdString();
}

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

TEST(SyncBinds, TextsAreStoredAsATripThroughQStringLeavesThem) {
    test::TempDir dir;
    Db db(dir.file(QStringLiteral("t.sqlite")));
    auto st = db.prepare(QStringLiteral("SELECT ?, typeof(?), ?, ?, typeof(?)"));
    static const QString column = QStringLiteral("c");
    for (const auto& text : kTexts) {
        SCOPED_TRACE(QByteArray::fromStdString(text).toHex().toStdString());
        EXPECT_EQ(utf8Mended(text), throughQString(text));
        if (utf8Stable(text)) {
            EXPECT_EQ(text, throughQString(text));
        }
        SyncBinds binds;
        binds.text(column, text);
        binds.text(column, text);
        binds.integer(column, 7);
        binds.null(column);
        binds.real(column, 2.5);
        st.reset();
        EXPECT_EQ(binds.bind(st), 6);
        ASSERT_TRUE(st.executeStep());
        const auto stored = st.getColumn(0);
        EXPECT_EQ(std::string(static_cast<const char*>(stored.getBlob()), size_t(stored.getBytes())),
                  throughQString(text));
        EXPECT_EQ(st.getColumn(1).getString(), "text");
        EXPECT_EQ(st.getColumn(2).getInt64(), 7);
        EXPECT_TRUE(st.getColumn(3).isNull());
        EXPECT_EQ(st.getColumn(4).getString(), "real");
    }
}

TEST(SyncBinds, UidsMatchExactlyWhenTheirQStringsDo) {
    for (const auto& stored : kTexts) {
        SyncUidIndex index;
        index.insert(stored, 42);
        for (const auto& asked : kTexts) {
            SCOPED_TRACE(QByteArray::fromStdString(stored).toHex().toStdString() + " / " +
                         QByteArray::fromStdString(asked).toHex().toStdString());
            const bool equal = qs(stored) == qs(asked);
            EXPECT_EQ(index.find(asked).has_value(), equal);
            EXPECT_EQ(index.contains(qs(asked)), equal);
        }
    }
    SyncUidIndex index;
    index.insert("g", 1);
    index.insert("g", 2);
    EXPECT_EQ(index.find("g"), 2);
    EXPECT_FALSE(index.find("G"));
}
