#include "ui/share_files.h"

#include "base/app_error.h"
#include "platform/native_services.h"
#include "ui/desktop_conventions.h"
#include "ui/dialog_host.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

namespace brevalo {

namespace {

// The control that had the focus before a window of the system (the file chooser) took it; it gets
// the focus back once that window is gone, unless a card opened meanwhile holds it.
class FocusReturn {
public:
    explicit FocusReturn(QWidget* context) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr && context != nullptr)
            focus = context->window()->focusWidget();
        // The control that opened the dialog, also when it is disabled while its action runs.
        m_was = focusHeldFor(focus);
        if (focus != nullptr)
            m_window = focus->window();
        else if (context != nullptr)
            m_window = context->window();
    }

    void restore() const {
        putBack();
        // The dialog was answered as often by the mouse as by a key: wherever the focus is now,
        // its ring shows, so that the next key acts where the teacher sees it act.
        if (m_window)
            if (QWidget* now = m_window->focusWidget(); now != nullptr && now->isVisible())
                revealFocus(now);
    }

private:
    void putBack() const {
        if (!m_was || !m_was->isVisible() || !m_was->isEnabled())
            return;
        QWidget* now = m_was->window()->focusWidget();
        if (now == m_was)
            return;
        if (now != nullptr && now->isVisible() && openDialogOf(now) != nullptr &&
            openDialogOf(m_was) == nullptr)
            return;
        m_was->setFocus(Qt::OtherFocusReason);
    }

    QPointer<QWidget> m_was;
    QPointer<QWidget> m_window;
};

} // namespace

void writeFileReplacing(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Where the folder does not allow a sibling, fail rather than write over the file in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemFailure(QStringLiteral("No s'ha pogut desar el fitxer"), path, 0, file.errorString());
    // What the program saves holds students' data: readable by the teacher alone, whatever the
    // folder or an earlier file there allowed. Set before the first byte is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemFailure(QStringLiteral("No s'ha pogut desar el fitxer"), path, 0, reason);
    }
    if (!file.commit())
        throw FileSystemFailure(QStringLiteral("No s'ha pogut desar el fitxer"), path, 0, file.errorString());
}

QCoro::Task<SaveResult> saveBytesAs(QByteArray bytes, QString suggestedName, QWidget* parent) {
    NativeServices* services = NativeServices::instance();
    if (services == nullptr)
        throw NativeChannelFailure(QStringLiteral("unavailable"), QStringLiteral("No save dialog"));
    const FocusReturn focus(parent);
    const std::optional<QString> chosen =
        co_await services->chooseSaveFile(parent, QStringLiteral("Desa com a"), suggestedName);
    focus.restore();
    if (!chosen || chosen->isEmpty())
        co_return SaveResult{SaveResult::Status::dismissed, QString()};
    writeFileReplacing(*chosen, bytes);
    co_return SaveResult{SaveResult::Status::success, QUrl::fromLocalFile(*chosen).toString()};
}

QCoro::Task<SaveResult> shareBytesAsFile(QByteArray bytes, QString suggestedName, QString /*mediaType*/,
                                         QString /*subject*/, std::optional<QString> /*title*/,
                                         std::optional<QString> /*origin*/, QWidget* parent) {
    co_return co_await saveBytesAs(std::move(bytes), std::move(suggestedName), parent);
}

QCoro::Task<void> clearPickerLeftovers() {
    co_return;
}

QCoro::Task<QByteArray> readPickedFile(QString path) {
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"), path, 0,
                                    file.errorString());
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw FileSystemFailure(QStringLiteral("No s'ha pogut llegir el fitxer"), path, 0,
                                    file.errorString());
    } catch (...) {
        failure = std::current_exception();
    }
    co_await clearPickerLeftovers();
    if (failure)
        std::rethrow_exception(failure);
    co_return bytes;
}

} // namespace brevalo
