/*
 * Turns a shipped legal text into a page of selectable, themed text. The file is read and parsed
 * on a worker thread; the blocks come back to load(), which puts a text browser into the body, or
 * an error whose retry runs load() again. The theme's colours are written into the HTML, so it is
 * rendered anew from the kept blocks when the theme changes. Clicked links go to the platform
 * services instead of being followed in the browser.
 */
#include "features/legal/privacy_policy_screen.h"

#include "base/app_error.h"
#include "base/assets.h"
#include "base/support_address.h"
#include "platform/native_services.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/settings_widgets.h"

#include <QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>
#include <QTextBrowser>

namespace brevalo {

namespace {

// Code wins over bold, and bold over link, when a span carries more than one mark. Text and link
// target are escaped, so a "<" in the asset does not start a tag.
QString inlineHtml(const QString& text) {
    QString out;
    for (const LegalSpan& span : parseLegalInline(text)) {
        const QString escaped = span.text.toHtmlEscaped();
        if (span.code)
            out += QStringLiteral("<code style=\"font-family: monospace\">") + escaped +
                   QStringLiteral("</code>");
        else if (span.bold)
            out += QStringLiteral("<b>") + escaped + QStringLiteral("</b>");
        else if (span.link)
            out += QStringLiteral("<a href=\"") + span.link->toHtmlEscaped() + QStringLiteral("\">") +
                   escaped + QStringLiteral("</a>");
        else
            out += escaped;
    }
    return out;
}

} // namespace

// The path is captured by value because the worker may run after the caller's string is gone. A
// throw in the worker travels through the future and surfaces at the co_await in load().
QFuture<QList<LegalBlock>> loadLegalText(const QString& assetPath) {
    return QtConcurrent::run([assetPath] {
        QFile file(resolveAssetPath(assetPath));
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("No s'ha pogut llegir el text: ") + file.errorString());
        return parseLegalText(withSupportAddress(QString::fromUtf8(file.readAll()), supportAddress()));
    });
}

QString legalHtml(const QList<LegalBlock>& blocks) {
    const ColorScheme& scheme = currentTheme().scheme;
    QString html =
        QStringLiteral(
            "<html><head><style>a { color: %1; } p, li { line-height: 140%; }</style></head><body>")
            .arg(scheme.primary.name());
    for (const LegalBlock& block : blocks) {
        if (const auto* heading = std::get_if<LegalHeading>(&block)) {
            // Headings move down one step and stop at h6: level 1 becomes h2 without a top margin,
            // level 3 becomes h4 with 16px. The text is inserted last, so a "%1" inside it is not
            // taken for a placeholder.
            html += QStringLiteral("<h%1 style=\"margin-top: %2px\">%3</h%1>")
                        .arg(std::min(heading->level + 1, 6))
                        .arg(heading->level == 1 ? 0 : 16)
                        .arg(inlineHtml(heading->text));
        } else if (const auto* paragraph = std::get_if<LegalParagraph>(&block)) {
            html += QStringLiteral("<p>") + inlineHtml(paragraph->text) + QStringLiteral("</p>");
        } else if (const auto* list = std::get_if<LegalList>(&block)) {
            html += QStringLiteral("<ul>");
            for (const QString& item : list->items)
                html += QStringLiteral("<li>") + inlineHtml(item) + QStringLiteral("</li>");
            html += QStringLiteral("</ul>");
        } else if (const auto* quote = std::get_if<LegalQuote>(&block)) {
            html += QStringLiteral("<table cellpadding=\"8\" style=\"margin: 4px 0 12px 8px\"><tr>"
                                   "<td style=\"border-left: 3px solid %1\"><i>%2</i></td></tr></table>")
                        .arg(scheme.outline.name(), inlineHtml(quote->text));
        } else if (const auto* table = std::get_if<LegalTable>(&block)) {
            html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" "
                                   "style=\"border: 1px solid %1; margin-bottom: 12px\">")
                        .arg(scheme.outlineVariant.name());
            for (int r = 0; r < table->rows.size(); ++r) {
                const QStringList& row = table->rows.at(r);
                QStringList lines;
                for (int c = 0; c < row.size(); ++c) {
                    // Columns beyond the header get no label. With header A, B and row 1, 2, 3 the
                    // lines read "A: 1", "B: 2" and "3", the labels in bold.
                    const QString cell =
                        c < table->header.size()
                            ? QStringLiteral("**") + table->header.at(c) + QStringLiteral(":** ") + row.at(c)
                            : row.at(c);
                    lines << inlineHtml(cell);
                }
                html +=
                    QStringLiteral("<tr><td style=\"%1\">%2</td></tr>")
                        .arg(
                            r > 0
                                ? QStringLiteral("border-top: 1px solid %1").arg(scheme.outlineVariant.name())
                                : QString(),
                            lines.join(QStringLiteral("<br>")));
            }
            html += QStringLiteral("</table>");
        }
    }
    return html + QStringLiteral("</body></html>");
}

PrivacyPolicyScreen::PrivacyPolicyScreen(QString assetPath, QWidget* parent)
    : PageScaffold(QStringLiteral("Política de privadesa"), false, parent),
      m_assetPath(std::move(assetPath)) {
    setObjectName(QStringLiteral("privacy-policy-screen"));
    // The body view must exist before load() runs, which calls showLoading() on it before its
    // first wait.
    m_body = new AsyncValueView(this);
    m_body->setOnRetry([this] { runDetached(load()); });
    setBody(m_body);
    runDetached(load());
}

QCoro::Task<void> PrivacyPolicyScreen::load() {
    // The page can be closed while the file is read, so after the wait this pointer is checked
    // before members are touched.
    QPointer<PrivacyPolicyScreen> self(this);
    m_body->showLoading();
    auto loading = loadLegalText(m_assetPath);
    try {
        const QList<LegalBlock> blocks = co_await loading;
        if (!self)
            co_return;
        auto* text = new QTextBrowser();
        text->setObjectName(QStringLiteral("privacy-policy-text"));
        text->setFrameShape(QFrame::NoFrame);
        // With both off a click merely emits anchorClicked; otherwise the browser would try to
        // load the target in place of the policy.
        text->setOpenLinks(false);
        text->setOpenExternalLinks(false);
        text->document()->setDocumentMargin(24);
        // The links take the theme's colour: the text is set again, where it was, on a change.
        followTheme(text, [blocks](QWidget* w) {
            auto* browser = static_cast<QTextBrowser*>(w);
            // setHtml() replaces the document and loses the scroll position, hence the saved
            // value.
            const int at = browser->verticalScrollBar()->value();
            browser->setHtml(legalHtml(blocks));
            browser->verticalScrollBar()->setValue(at);
        });
        connect(text, &QTextBrowser::anchorClicked, text, [](const QUrl& url) {
            // The inner coroutine captures nothing and takes its values as parameters: those are
            // copied into its frame, while captures would go with the temporary lambda at the
            // first suspension.
            if (NativeServices* services = NativeServices::instance())
                runDetached([](NativeServices* services, QUrl url) -> QCoro::Task<void> {
                    auto opening = services->openUrl(url);
                    co_await opening;
                }(services, url));
        });
        m_text = text;
        // One selectable text, at most 720 wide (plus its margins), centred on wide windows.
        auto* frame = new QWidget();
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(0, 0, 0, 0);
        text->setMaximumWidth(MaxWidth::kSettingsPage + 48);
        row->addStretch(1);
        // A stretch of 100 against 1 and 1 gives the text nearly the full width until it reaches
        // its maximum; the sides share the rest.
        row->addWidget(text, 100);
        row->addStretch(1);
        m_body->showData(frame);
    } catch (...) {
        if (self)
            m_body->showError(std::current_exception());
    }
}

QCoro::Task<void> showPrivacyPolicy(QWidget* context) {
    Router* router = Router::of(context);
    if (!router)
        co_return;
    auto pushing = router->pushPage(new PrivacyPolicyScreen());
    co_await pushing;
}

} // namespace brevalo
