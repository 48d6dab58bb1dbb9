#pragma once

#include "features/reports/report_preview.h"
#include "ui/widgets/page_scaffold.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QBuffer;
class QPdfDocument;
class QPdfView;
class QStackedWidget;
class QToolButton;

namespace brevalo {

// Shows a PDF document before it leaves the app, with printing and "Desa". The document is made
// once per opening of the page, the first time it is asked for.
class ReportPreviewScreen : public PageScaffold {
    Q_OBJECT
public:
    ReportPreviewScreen(QString title, QString fileName, PdfBuilder builder, QWidget* parent = nullptr);
    ~ReportPreviewScreen() override;

    // Pushes the preview page (without a route) on the router that shows `context`; completes
    // when the page has closed.
    static QCoro::Task<void> open(QWidget* context, PdfBuilder builder, QString fileName, QString title);

    QString fileName() const { return m_fileName; }
    // The document, made on the first call; every later call answers the same result.
    QFuture<QByteArray> bytes();

    // Saves the document through the save dialog: "Desat", nothing on cancel, or the save-error snack.
    QCoro::Task<void> save();
    // Prints the document through the system's print dialog.
    QCoro::Task<void> print();

    enum class State { building, shown, failed };
    State state() const { return m_state; }

private:
    void showBuilding();
    void showDocument(const QByteArray& bytes);
    void showFailure(std::exception_ptr error);
    QCoro::Task<void> build();
    // Runs `use` on the document once made; what it answers is shown as a snack, and a failure of
    // either shows `failurePrefix` and the failure's text. Nothing shows once the page has gone.
    using DocumentUse = std::function<QCoro::Task<std::optional<QString>>(QByteArray)>;
    QCoro::Task<void> withDocument(DocumentUse use, QString failurePrefix);

    QString m_fileName;
    std::shared_ptr<PdfBuilder> m_builder;
    std::optional<QFuture<QByteArray>> m_bytes;
    State m_state = State::building;
    QStackedWidget* m_stack;
    QPdfView* m_view = nullptr;
    QPdfDocument* m_document = nullptr;
    QBuffer* m_buffer = nullptr;
    QToolButton* m_print = nullptr;
    QToolButton* m_save = nullptr;
};

} // namespace brevalo
