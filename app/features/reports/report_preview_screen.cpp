/*
 * Shows a generated PDF in a page where it can be read, saved and printed. The document is made
 * once, and its bytes sit in a shared future that the viewer, save() and print() wait on. The
 * constructor puts a spinner in the stack and starts build(), which replaces it with the page view
 * or an error view. save() and print() each supply a last step to withDocument(), which waits for
 * the bytes, runs the step and turns its answer or failure into a snack.
 */
#include "features/reports/report_preview_screen.h"

#include "base/app_error.h"
#include "base/while_alive.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "platform/native_services.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/share_files.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPromise>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Runs the builder to its end even when the page goes meanwhile: the builder's captures live in
// the shared function, which this frame keeps.
QCoro::Task<void> fulfil(std::shared_ptr<PdfBuilder> builder, std::shared_ptr<QPromise<QByteArray>> promise) {
    try {
        // Named before the co_await, like each awaited value here, because a temporary inside a
        // co_await expression would be destroyed twice (see share_file.cpp).
        auto making = (*builder)();
        QByteArray bytes = co_await making;
        promise->addResult(std::move(bytes));
    } catch (...) {
        // The failure is stored in the future, so whoever waits on bytes(), now or later, gets the
        // same exception.
        promise->setException(std::current_exception());
    }
    // Storing a result does not end the future; this does, after success and failure alike.
    promise->finish();
}

QToolButton* actionButton(const QString& symbol, const QString& tooltip, const QString& objectName,
                          QWidget* parent) {
    QToolButton* button = appBarAction(symbol, tooltip, objectName, parent);
    // The icon is drawn in a fixed colour, so it has to be made again when the theme changes.
    followTheme(button, [symbol](QWidget* w) {
        static_cast<QToolButton*>(w)->setIcon(symbolIcon(symbol, currentTheme().scheme.primary, 24));
    });
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QWidget* buildingView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("preview-building"));
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(new Spinner(view), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(
        textLabel(QStringLiteral("Preparant l'informe…"), {.style = &TextStyles::bodyMedium}, view), 0,
        Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

} // namespace

ReportPreviewScreen::ReportPreviewScreen(QString title, QString fileName, PdfBuilder builder, QWidget* parent)
    : PageScaffold(QString(), true, parent), m_fileName(std::move(fileName)),
      m_builder(std::make_shared<PdfBuilder>(std::move(builder))) {
    setObjectName(QStringLiteral("report-preview"));
    auto* titleLabel = new ElidedLabel(title, appBar());
    titleLabel->setObjectName(QStringLiteral("preview-title"));
    titleLabel->setFont(currentTheme().text.appBarTitle);
    titleLabel->setContentsMargins(8, 0, 0, 0);
    appBar()->setTitleWidget(titleLabel);

    m_stack = new QStackedWidget(this);
    // Added first so that it gets index 0, which showBuilding() selects by number.
    m_stack->addWidget(buildingView(m_stack));
    bodyLayout()->addWidget(m_stack, 1);

    // The action bar under the pages: printing when the desktop can print, then "Desa".
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("preview-actions"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    NativeServices* services = NativeServices::instance();
    // Without native services or a way to print, m_print stays null and the bar holds only the
    // save button.
    if (services && services->canPrint()) {
        m_print = actionButton(QStringLiteral("print"), QStringLiteral("Imprimeix"),
                               QStringLiteral("preview-print"), bar);
        connect(m_print, &QToolButton::clicked, this, [this] { runDetached(print()); });
        row->addWidget(m_print);
    }
    m_save =
        actionButton(QStringLiteral("save"), QStringLiteral("Desa"), QStringLiteral("preview-save"), bar);
    connect(m_save, &QToolButton::clicked, this, [this] { runDetached(save()); });
    row->addWidget(m_save);
    // Ctrl+S saves as the icon does, wherever the focus is on the page (while the icon can).
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_save->isEnabled())
            m_save->click();
    });
    bodyLayout()->addWidget(bar);

    // Started last, because build() runs at once up to its first wait and already switches
    // m_stack.
    runDetached(build());
}

ReportPreviewScreen::~ReportPreviewScreen() = default;

QCoro::Task<void> ReportPreviewScreen::open(QWidget* context, PdfBuilder builder, QString fileName,
                                            QString title) {
    Router* router = Router::of(context);
    // Without a router the call completes at once, and neither the page nor the document is made.
    if (router == nullptr)
        co_return;
    auto* page = new ReportPreviewScreen(std::move(title), std::move(fileName), std::move(builder));
    auto shown = router->pushPage(page);
    co_await shown;
}

QFuture<QByteArray> ReportPreviewScreen::bytes() {
    if (!m_bytes) {
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        // Set before the builder starts, so a call made while it is still running joins the same
        // future. A failed result is kept too, so asking again does not run the builder a second
        // time.
        m_bytes = promise->future();
        runDetached(fulfil(m_builder, promise));
    }
    return *m_bytes;
}

QCoro::Task<void> ReportPreviewScreen::build() {
    showBuilding();
    auto making = whileAlive(this, bytes());
    std::optional<QByteArray> made;
    try {
        made = co_await making;
    } catch (...) {
        showFailure(std::current_exception());
        co_return;
    }
    // No value means that the page went away during the wait, so its widgets must not be touched.
    if (made)
        showDocument(*made);
}

void ReportPreviewScreen::showBuilding() {
    m_state = State::building;
    m_stack->setCurrentIndex(0);
}

void ReportPreviewScreen::showDocument(const QByteArray& bytes) {
    m_buffer = new QBuffer(this);
    // The data goes in before open(), since QBuffer ignores setData() while it is open. The buffer
    // is a child of the page because the document reads from it for as long as pages are drawn.
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = new QPdfDocument(this);
    m_document->load(m_buffer);
    if (m_document->status() == QPdfDocument::Status::Error) {
        // Bytes that are no readable PDF end in the same error view as a failed builder, and no
        // page view is made. The future still holds those bytes for save() and print().
        showFailure(std::make_exception_ptr(
            FormatFailure(QStringLiteral("El PDF no es pot llegir (%1)").arg(int(m_document->error())))));
        return;
    }
    m_view = new QPdfView(m_stack);
    m_view->setObjectName(QStringLiteral("preview-pages"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setPageSpacing(12);
    m_view->setDocument(m_document);
    followTheme(m_view, [](QWidget* w) {
        QPalette palette = w->palette();
        // QPdfView fills the area around the pages with the palette's Dark colour.
        palette.setColor(QPalette::Dark, currentTheme().scheme.surfaceContainerHighest);
        w->setPalette(palette);
    });
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_view);
    m_state = State::shown;
}

void ReportPreviewScreen::showFailure(std::exception_ptr error) {
    const AppLocalizations& l10n = catalan();
    auto* empty = new EmptyState(AppIcon::error, QStringLiteral("Alguna cosa no ha anat bé"),
                                 l10n.reportsPdfError(friendlyError(error, l10n)), nullptr, m_stack);
    empty->setObjectName(QStringLiteral("preview-error"));
    m_stack->addWidget(empty);
    m_stack->setCurrentWidget(empty);
    m_state = State::failed;
}

QCoro::Task<void> ReportPreviewScreen::withDocument(DocumentUse use, QString failurePrefix) {
    const AppLocalizations& l10n = catalan();
    QPointer<SnackMessenger> snacks = messenger();
    // Both pointers are guarded because the page can close during either wait below, while the
    // document is made or while a save or print dialog is open.
    QPointer<ReportPreviewScreen> self(this);
    try {
        auto making = whileAlive(this, bytes());
        const std::optional<QByteArray> made = co_await making;
        if (!made)
            co_return;
        auto running = use(*made);
        const std::optional<QString> done = co_await running;
        // An empty answer, such as a dismissed save dialog, shows nothing, while "Desat" becomes a
        // snack.
        if (done && self && snacks)
            showSnackOn(snacks, *done);
    } catch (...) {
        if (self && snacks)
            showSnackOn(snacks, failurePrefix + friendlyError(std::current_exception(), l10n));
    }
}

QCoro::Task<void> ReportPreviewScreen::save() {
    // A coroutine lambda keeps its captures in the lambda object, not in its own frame. Moving it
    // into withDocument() keeps that object alive until the saving has ended.
    DocumentUse use = [this](QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
        auto saving = saveBytesAs(std::move(bytes), m_fileName, this);
        const SaveResult result = co_await saving;
        if (result.status != SaveResult::Status::success)
            co_return std::nullopt; // dismissed: nothing to say
        co_return QStringLiteral("Desat");
    };
    // The save-error sentence with an empty detail serves as the prefix, which reads well only
    // while the detail stands at its end.
    auto running = withDocument(std::move(use), catalan().reportsSaveError(QString()));
    co_await running;
}

QCoro::Task<void> ReportPreviewScreen::print() {
    DocumentUse use = [this](QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
        NativeServices* services = NativeServices::instance();
        if (services == nullptr)
            co_return std::nullopt;
        auto printing = services->printPdf(this, std::move(bytes), m_fileName);
        co_await printing;
        // Printing has no success message, so only a failure produces a snack.
        co_return std::nullopt;
    };
    auto running = withDocument(std::move(use), QStringLiteral("No s'ha pogut imprimir: "));
    co_await running;
}

} // namespace brevalo
