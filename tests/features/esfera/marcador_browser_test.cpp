// The bookmarklet, as the teacher's browser runs it: its URL (made from the shipped script) is run
// by headless Chromium on a page shaped like the grade-entry table, and the page is read back.
#include "data/reports/esfera_grades.h"

#include "support/temp_dir.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// Tries the two names in order and returns the first one found on the PATH. An empty string means
// neither is installed, and SetUp turns that into a skip instead of a failure.
QString chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The page is looked up next to this source file through __FILE__, so the source tree has to be
// present when the test runs. An unreadable file gives an empty string, which SetUp catches before
// a browser is started.
QString fixtureTable() {
    QFile file(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("grade_table.html")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Writes text as a double-quoted JavaScript literal: a"b, a tab and c become "a\"b\tc" with the
// quotes included. The less-than sign becomes an escape because the literal sits inside a script
// element, where a closing script tag in the text would end the element early. Accented letters
// pass unchanged, as the page is written in UTF-8.
QString jsString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\', out += c;
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'<')
            out += QStringLiteral("\\u003c");
        else
            out += c;
    }
    return out + u'"';
}

// Runs the bookmarklet on the fixture page, pastes the text, presses «Posa les notes», and
// writes what the page then holds into a <pre id="readback">: one line per row ("name|shown
// option texts|changed marks"), the script's report, and whether anything was submitted, sent
// or stored.
struct PageState {
    // Each row looks like "Garcia Puig, Anna|AN,AS,AE|YYY". A Y needs both the script's attribute
    // on the select and a background colour, so a box that is marked but not coloured reads as a
    // dash.
    QStringList rows;
    QString report;
    // Names of the traps that fired, joined by commas; empty when none did.
    QString sideEffects;
};

// Builds the page, lets the browser run it to the end and parses what it printed. Failures are
// recorded with EXPECT because ASSERT cannot be used in a function that returns a value, so the
// caller still gets a state to compare.
PageState runOnPage(const QString& browser, const QString& url, const QString& pasted) {
    // The traps are set before the URL is evaluated, so even a call made while the bookmarklet
    // loads is recorded. The indirect eval runs the code in the global scope, not in a local one.
    // Both texts go in through one arg() call on purpose: chained calls would search the inserted
    // URL too, and an escape such as %20 in it would be taken for a place marker.
    const QString harness = QStringLiteral(R"(
<script>
window.__effects = [];
document.getElementById('notes').addEventListener('submit', function (e) {
  window.__effects.push('submit'); e.preventDefault(); });
document.getElementById('desa').addEventListener('click', function () { window.__effects.push('desa'); });
window.fetch = function () { window.__effects.push('fetch'); return Promise.reject(); };
XMLHttpRequest.prototype.open = function () { window.__effects.push('xhr'); };
Storage.prototype.setItem = function () { window.__effects.push('storage'); };
document.cookie = '';
var url = %1;
(0, eval)(decodeURIComponent(url.substring('javascript:'.length)));
var box = document.getElementById('brevalo-esfera');
box.querySelector('[data-brevalo="text"]').value = %2;
box.querySelector('[data-brevalo="posa"]').click();
var lines = [];
document.querySelectorAll('table.qualificacions tbody tr').forEach(function (tr) {
  var selects = Array.prototype.slice.call(tr.querySelectorAll('select'));
  lines.push(tr.cells[0].textContent.trim() + '|' +
    selects.map(function (s) { return s.options[s.selectedIndex].text; }).join(',') + '|' +
    selects.map(function (s) {
      return s.getAttribute('data-brevalo-canviat') && s.style.backgroundColor ? 'Y' : '-'; }).join(''));
});
lines.push('REPORT ' + box.querySelector('[data-brevalo="resultat"]').textContent.replace(/\n/g, ' / '));
lines.push('EFFECTS ' + window.__effects.join(',') + (document.cookie ? 'cookie' : ''));
var pre = document.createElement('pre');
pre.id = 'readback';
pre.textContent = lines.join('\n');
document.body.appendChild(pre);
</script>
)")
                                .arg(jsString(url), jsString(pasted));
    QString page = fixtureTable();
    // The harness goes in last in the body, so the form, button and table it looks up are already
    // parsed when it runs.
    page.replace(QStringLiteral("</body>"), harness + QStringLiteral("</body>"));

    // Declared before the process, so it is destroyed after it: the page and the browser profile
    // outlive the browser that uses them.
    test::TempDir dir;
    QFile out(dir.file(QStringLiteral("page.html")));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(page.toUtf8());
    // Closing flushes the page to disk before the browser opens it.
    out.close();

    QProcess process;
    // With --dump-dom the browser prints the document as it stands after the scripts have run,
    // which is why the results are put into an element. The separate profile directory keeps each
    // run apart from the user's own browser and from the other runs.
    process.start(browser, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                            QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                            QStringLiteral("--user-data-dir=") + dir.file(QStringLiteral("profile")),
                            QStringLiteral("--dump-dom"), QUrl::fromLocalFile(out.fileName()).toString()});
    // A loaded machine may be slow to start a browser: wait for it to end, not for a set time.
    EXPECT_TRUE(test::pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 180'000))
        << "chromium did not finish";
    const QString dom = QString::fromUtf8(process.readAllStandardOutput());
    // The dump holds the harness source as well, but that source sets the id by script and does
    // not spell this tag out, so it cannot be matched by mistake. The lazy group stops at the
    // first closing tag and the option lets it span lines.
    const QRegularExpression readback(QStringLiteral("<pre id=\"readback\">(.*?)</pre>"),
                                      QRegularExpression::DotMatchesEverythingOption);
    const auto match = readback.match(dom);
    EXPECT_TRUE(match.hasMatch()) << "no readback in the page; chromium said: "
                                  << process.readAllStandardError().toStdString();
    PageState state;
    // The dump is HTML, so an ampersand in the text comes back as an entity and is restored before
    // splitting. Without a match the captured text is empty and rows gets one empty string, which
    // makes the row comparisons fail too.
    for (const QString& line :
         match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")).split(u'\n')) {
        // Both prefixes are seven characters long up to where the value starts; the space left
        // after EFFECTS is trimmed away. With no trap fired the line is just "EFFECTS " and gives
        // an empty string.
        if (line.startsWith(QStringLiteral("REPORT ")))
            state.report = line.mid(7);
        else if (line.startsWith(QStringLiteral("EFFECTS")))
            state.sideEffects = line.mid(7).trimmed();
        else
            state.rows << line;
    }
    return state;
}

const QString kHeader = QStringLiteral("Brevalo esfer@ 1\n");
// Three selects per row give two commas even when all are empty. Jordi starts with AS in the first
// box, so a script that cleared boxes would be noticed as well.
const QStringList kUntouched = {
    QStringLiteral("Garcia Puig, Anna|,,|---"),
    QStringLiteral("Martí Soler, Pau|,,|---"),
    QStringLiteral("SÀNCHEZ-VIDAL, Jordi|AS,,|---"),
    QStringLiteral("Roca, Núria|,,|---"),
};

// Fetches the browser path and the URL anew for each test. When SetUp skips or fails, the test
// body is not run, so the tests can rely on both being set.
class MarcadorInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        m_browser = chromium();
        if (m_browser.isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it): the bookmarklet "
                            "was NOT tried in a browser";
        ASSERT_FALSE(fixtureTable().isEmpty());
        m_url = test::await(loadEsferaBookmarkletUrl());
        // The harness cuts off this prefix by its length alone, so a URL with another start would
        // lose part of its script.
        ASSERT_TRUE(m_url.startsWith(QStringLiteral("javascript:")));
    }
    QString m_browser;
    QString m_url;
};

} // namespace

// Two rows get grades, Garcia and Sànchez. Jordi's line has an empty first cell, so his AS stays
// without a mark and his marks read "-YY".
TEST_F(MarcadorInBrowser, FillsEveryMatchingRowLeftToRightAndSkipsLeaversAndEmptyCells) {
    // Names differ from esfer@'s in accents, case and hyphens; the leaver (in italics) is in the
    // text but must stay untouched; an empty cell keeps esfer@'s grade; Roca is not in the text.
    const PageState page = runOnPage(m_browser, m_url,
                                     kHeader + QStringLiteral("Garcia Puig\tAnna\tAN\tAS\tAE\n"
                                                              "Marti Soler\tPau\tAE\tAE\tAE\n"
                                                              "Sanchez Vidal\tjordi\t\tNA\tAS\n"
                                                              "Ningú\tNo hi és\tAS\tAS\tAS"));
    EXPECT_EQ(page.rows, (QStringList{
                             QStringLiteral("Garcia Puig, Anna|AN,AS,AE|YYY"),
                             QStringLiteral("Martí Soler, Pau|,,|---"),
                             QStringLiteral("SÀNCHEZ-VIDAL, Jordi|AS,NA,AS|-YY"),
                             QStringLiteral("Roca, Núria|,,|---"),
                         }));
    EXPECT_TRUE(page.report.contains(QStringLiteral("Alumnes trobats: 2 de 4"))) << page.report.toStdString();
    // The report names the leaver as the pasted text spells it, without the accent that the page
    // has.
    EXPECT_TRUE(page.report.contains(QStringLiteral("Marti Soler, Pau"))) << page.report.toStdString();
    EXPECT_TRUE(page.report.contains(QStringLiteral("Ningú, No hi és"))) << page.report.toStdString();
    EXPECT_TRUE(page.report.contains(QStringLiteral("Roca, Núria"))) << page.report.toStdString();
    EXPECT_EQ(page.sideEffects, QString()) << "the page was submitted, sent or stored";
}

// It is all or nothing: in the third case Anna's line is valid and only Núria's holds XX, yet
// Anna's row must stay empty too. The script therefore has to check the whole text before it
// writes the first grade.
TEST_F(MarcadorInBrowser, ChangesNothingWhenAnyGradeDoesNotFit) {
    const struct {
        const char* why;
        QString pasted;
    } cases[] = {
        {"too few columns", kHeader + QStringLiteral("Garcia Puig\tAnna\tAN\tAS\nRoca\tNúria\tAS\tAS")},
        {"too many columns", kHeader + QStringLiteral("Garcia Puig\tAnna\tAN\tAS\tAE\tAE")},
        {"a cell that is no level",
         kHeader + QStringLiteral("Garcia Puig\tAnna\tAN\tAS\tAE\nRoca\tNúria\tAS\tXX\tAS")},
        {"numbers into level boxes", QStringLiteral("Brevalo esfer@ 2\nGarcia Puig\tAnna\t2\t3\t4")},
        {"not a Brevalo text", QStringLiteral("Garcia Puig\tAnna\tAN\tAS\tAE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const PageState page = runOnPage(m_browser, m_url, c.pasted);
        EXPECT_EQ(page.rows, kUntouched);
        // The phrase may open a sentence of the report or come later in one, so both spellings are
        // accepted.
        EXPECT_TRUE(page.report.contains(QStringLiteral("No s'ha canviat res")) ||
                    page.report.contains(QStringLiteral("no s'ha canviat res")))
            << page.report.toStdString();
        EXPECT_EQ(page.sideEffects, QString());
    }
}
