/*
 * Checks the enlarged tap area around small controls, the links that open web guides, and saving
 * and reading files the user picked. The guide and file tests run against FakeNativeServices,
 * which holds the prepared answers of the browser and the save dialog and records the requests
 * made to them. A test sets the answer first, then calls the code, then looks at the record, the
 * snack or the files in a temporary folder. Coroutines that may fail go through the await helper,
 * so that an exception reaches the test's own expectations.
 */
#include "base/app_error.h"
#include "support/fake_native_services.h"
#include "support/input.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/feedback.h"
#include "ui/share_files.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/min_tap_target.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace brevalo {
namespace {

// QCoro::waitFor never returns when the task throws; this hands the failure on.
template <typename T> T await(QCoro::Task<T> task) {
    // The exception is stored here by the wrapper and thrown again after the wait, in the caller's
    // own stack. The wrapper captures by reference, which holds because waitFor finishes it before
    // this function returns.
    std::exception_ptr failure;
    auto wrapper = [&]() -> QCoro::Task<T> {
        try {
            co_return co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached only after a failure, to give the wait something to return. The value is never
        // handed out, but T must be default constructible for it.
        co_return T{};
    };
    T result = QCoro::waitFor(wrapper());
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

QToolButton* fixedButton(QSize size) {
    auto* button = new QToolButton();
    button->setFixedSize(size);
    return button;
}

TEST(MinTapTargetTest, GrowsTheTapAreaButNotTheControl) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* small = fixedButton(QSize(24, 24));
    auto* target = new MinTapTarget(small);
    auto* wide = new MinTapTarget(fixedButton(QSize(100, 30)));
    layout->addWidget(target);
    layout->addWidget(wide);
    layout->addStretch(1);
    window.resize(400, 200);
    window.show();
    QCoreApplication::processEvents();

    // A control of 24 by 24 gets a box of 48 by 48 and sits at (48 - 24) / 2 = 12 on both axes.
    // One of 100 by 30 already has the width, so only its height grows.
    EXPECT_EQ(target->size(), QSize(48, 48));
    EXPECT_EQ(small->geometry(), QRect(12, 12, 24, 24));
    EXPECT_EQ(wide->size(), QSize(100, 48));

    QSignalSpy clicks(small, &QToolButton::clicked);
    // The point is at x 4, left of the control that starts at 12, yet still inside the box. The
    // wrapper has to pass the click on as exactly one click of the button.
    test::click(target, Qt::LeftButton, {}, QPoint(24 - 20, 24)); // in the area, beside the control
    EXPECT_EQ(clicks.count(), 1);
    test::click(small, Qt::LeftButton, {}, QPoint(3, 3)); // on the control itself
    EXPECT_EQ(clicks.count(), 2);
    test::click(&window, Qt::LeftButton, {}, QPoint(24, 100)); // outside the 48-pixel box
    EXPECT_EQ(clicks.count(), 2);
}

TEST(MinTapTargetTest, AParentThatForcesASmallerSizeWins) {
    auto* button = fixedButton(QSize(24, 24));
    MinTapTarget target(button);
    // The fixed size overrides the 48-pixel minimum, and the control stays centred at (40 - 24) /
    // 2 = 8.
    target.setFixedSize(40, 40);
    target.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(target.size(), QSize(40, 40));
    EXPECT_EQ(button->geometry(), QRect(8, 8, 24, 24));
    // A new tap size shows in the size hint at once, even though the parent's fixed size still
    // applies.
    target.setMinimumTapSize(QSize(56, 56));
    EXPECT_EQ(target.sizeHint(), QSize(56, 56));
}

// Gives each test a fixed guide host, a fake browser and a window with its own messenger. The host
// override is global, so TearDown lifts it even after a failed test.
class GuideLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setGuideHostOverride(QStringLiteral("guies.example.cat"));
        host.resize(600, 400);
        host.show();
        messenger = new SnackMessenger(&host);
        messenger->setDisplayTime(10000);
    }
    void TearDown() override { setGuideHostOverride(std::nullopt); }
    // Returns the text of the first visible snack. Hidden ones are skipped, because a closed snack
    // may still be a child of the host.
    QString snackText() const {
        for (SnackBar* snack : host.findChildren<SnackBar*>())
            if (snack->isVisible())
                return snack->text();
        return {};
    }

    test::FakeNativeServices native;
    QWidget host;
    SnackMessenger* messenger = nullptr;
};

TEST_F(GuideLinkTest, AddressesUseTheSlugAndTheAppQuery) {
    EXPECT_EQ(guideUri(WebGuide::esfera).toString(),
              QStringLiteral("https://guies.example.cat/guies/esfera.html?des=app"));
    // The written address is meant for reading, so it leaves out the scheme and the query that the
    // opened address carries.
    EXPECT_EQ(guideWrittenAddress(WebGuide::pi, QStringLiteral("guies.example.cat")),
              QStringLiteral("guies.example.cat/guies/pi.html"));
    EXPECT_FALSE(guideUri(WebGuide::pi, QString()).isValid());
}

TEST_F(GuideLinkTest, OpensTheBrowserOrShowsWhereTheGuideIs) {
    auto* link = new GuideLinkButton(WebGuide::competencies, &host);
    EXPECT_EQ(link->objectName(), QStringLiteral("guide-link-competencies"));
    EXPECT_EQ(link->text(), QStringLiteral("Com funciona, pas a pas"));
    test::click(link, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !native.openedUrls.isEmpty(); }));
    // Posted events are delivered before counting, so a second opening or a late snack from the
    // same click would be noticed.
    test::deliverPosted();
    ASSERT_EQ(native.openedUrls.size(), 1);
    EXPECT_EQ(native.openedUrls.first().path(), QStringLiteral("/guies/competencies.html"));
    EXPECT_TRUE(snackText().isEmpty());

    // The browser can fail in two ways, by reporting false or by throwing, and both must end in
    // this same message.
    const QString expected =
        QStringLiteral("No s'ha pogut obrir el navegador. La guia és a guies.example.cat/guies/esfera.html.");
    native.openUrlSucceeds = false;
    QCoro::waitFor(openWebGuide(&host, WebGuide::esfera));
    EXPECT_EQ(snackText(), expected);

    // The first snack has the text the next step waits for, so it is removed to keep that wait
    // from succeeding too early.
    messenger->removeAll();
    native.openUrlSucceeds = true;
    native.openUrlThrows = true;
    auto* icon = new GuideIconButton(WebGuide::esfera, &host);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Com funciona, pas a pas"));
    test::click(icon, Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] { return snackText() == expected; })) << snackText().toStdString();
}

// A build without a guide host has no guide to open: the buttons stay hidden when their page shows,
// and asking for a guide opens nothing and says nothing.
TEST_F(GuideLinkTest, WithoutAGuideHostNoGuideIsOffered) {
    setGuideHostOverride(QString());
    EXPECT_FALSE(guidesBuiltIn());
    auto* page = new QWidget(&host);
    auto* layout = new QVBoxLayout(page);
    auto* link = new GuideLinkButton(WebGuide::pi, page);
    auto* icon = new GuideIconButton(WebGuide::competencies, page);
    layout->addWidget(link);
    layout->addWidget(icon);
    page->show();
    // A child of a hidden page is never visible, so the checks on the buttons mean something only
    // once the page itself is showing.
    ASSERT_TRUE(test::pumpUntil([&] { return page->isVisible(); }));
    EXPECT_FALSE(link->isVisible());
    EXPECT_FALSE(icon->isVisible());
    QCoro::waitFor(openWebGuide(&host, WebGuide::esfera));
    test::deliverPosted();
    EXPECT_TRUE(native.openedUrls.isEmpty());
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();
}

// Both members are built anew for each test, so every test starts with an empty request record and
// its own folder.
class ShareFilesTest : public ::testing::Test {
protected:
    test::FakeNativeServices native;
    test::TempDir dir;
};

TEST_F(ShareFilesTest, CancellingWritesNothingAndSavingReplacesTheChosenFile) {
    // An empty optional stands for a save dialog that the user cancelled. The request is recorded
    // all the same, so its title and suggested name can be checked.
    native.saveAnswer = std::nullopt;
    SaveResult result = await(saveBytesAs("abc", QStringLiteral("còpia.zip")));
    EXPECT_EQ(result.status, SaveResult::Status::dismissed);
    EXPECT_TRUE(result.uri.isEmpty());
    ASSERT_EQ(native.saveRequests.size(), 1);
    EXPECT_EQ(native.saveRequests.first().title, QStringLiteral("Desa com a"));
    EXPECT_EQ(native.saveRequests.first().suggestedName, QStringLiteral("còpia.zip"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    const QString target = dir.file(QStringLiteral("còpia.zip"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the three bytes that replace it, so a write that failed to drop the old
        // contents would leave a tail behind.
        old.write("the old, longer content");
    }
    native.saveAnswer = target;
    result = await(shareBytesAsFile("new", QStringLiteral("x.zip"), QStringLiteral("application/zip"),
                                    QStringLiteral("Còpia")));
    EXPECT_EQ(result.status, SaveResult::Status::success);
    EXPECT_EQ(result.uri, QUrl::fromLocalFile(target).toString());
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("new"));
    // The target must be the only file left, which also shows that no temporary sibling remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("còpia.zip")});
}

TEST_F(ShareFilesTest, SavingWritesASiblingAndRenamesItSoTheOldFileIsNeverTruncated) {
    // A second name for the old file's data: writing in place would change what it shows.
    const QString target = dir.file(QStringLiteral("notes.xlsx"));
    const QString secondName = dir.file(QStringLiteral("second-name"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("precious");
    }
    // A hard link gives the same data a second name. Renaming a new file over the target moves
    // only that name, so the link keeps "precious"; writing into the old file would change both.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(secondName).constData()), 0);
    native.saveAnswer = target;
    await(saveBytesAs("replacement", QStringLiteral("notes.xlsx")));
    QFile kept(secondName);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("replacement"));

    // A target that cannot be written fails and leaves nothing behind.
    native.saveAnswer = dir.path();
    // The chosen path is the folder itself, which cannot be replaced by a regular file, so the
    // save has to report a failure.
    EXPECT_THROW(await(saveBytesAs("x", QStringLiteral("x"))), FileSystemFailure);
}

// A copy saved where the teacher chose is the teacher's alone, new or replacing a file that was
// open to everyone, whatever the umask.
TEST_F(ShareFilesTest, SavedFilesAreTheirOwnersAlone) {
    // This umask lets new files be readable by group and others, so owner-only rights can come
    // only from the saving code.
    const mode_t before = ::umask(022);
    const QString fresh = dir.file(QStringLiteral("copia.brevalo"));
    const QString replaced = dir.file(QStringLiteral("notes.zip"));
    {
        QFile old(replaced);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // In Qt's permission flags 0x6644 is read and write for owner and user, plus read for group
    // and others. Replacing the file must drop the last two.
    ASSERT_TRUE(QFile::setPermissions(replaced, QFile::Permissions(0x6644)));
    for (const QString& target : {fresh, replaced}) {
        native.saveAnswer = target;
        await(saveBytesAs("bytes", QStringLiteral("x")));
        // On Unix Qt reports the rights of the owner and of the current user separately, so both
        // pairs appear for a file the test owns.
        EXPECT_EQ(QFile::permissions(target),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << target.toStdString();
    }
    ::umask(before);
}

TEST_F(ShareFilesTest, ReadsAPickedFileAndPassesOnAFailedRead) {
    const QString path = dir.file(QStringLiteral("llista.csv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Anna;Puig\n");
    }
    EXPECT_EQ(await(readPickedFile(path)), QByteArray("Anna;Puig\n"));
    // The name was never created in this folder, so opening it fails, and the failure must come
    // through the task as an exception and not as empty bytes.
    EXPECT_THROW(await(readPickedFile(dir.file(QStringLiteral("no-hi-és.csv")))), FileSystemFailure);
}

} // namespace
} // namespace brevalo
