#include "ui/open_dialog.h"

#include "ui/desktop_conventions.h"
#include "ui/dialog_host.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace brevalo {

namespace {

// Turns "finished" and "destroyed" into one signal, given once.
class DialogWatch : public QObject {
    Q_OBJECT
public:
    void finish(int result) {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(result);
    }

Q_SIGNALS:
    void done(int result);

private:
    bool m_done = false;
};

} // namespace

QCoro::Task<int> openDialog(QDialog* dialog) {
    auto watch = std::make_unique<DialogWatch>();
    DialogWatch* w = watch.get();
    QObject::connect(dialog, &QDialog::finished, w, [w](int result) { w->finish(result); });
    QObject::connect(dialog, &QObject::destroyed, w, [w] { w->finish(QDialog::Rejected); });
    QWidget* parent = dialog->parentWidget();
    // The dialog's own choice of focus (a field, its default button); moving it into the window
    // would forget it.
    QPointer<QWidget> asked =
        qobject_cast<QWidget*>(dialog->property("brevaloInitialFocus").value<QObject*>());
    QPointer<QWidget> own = dialog->focusWidget();
    hostDialog(dialog, parent);
    dialog->open();
    // Hosted or a window of its own (a sheet), the focus starts on a control of the dialog, never
    // on the dialog itself or one of its containers: the one it asked for, else the one it gave the
    // focus to (also while showing), else its first control.
    const auto usable = [dialog](QWidget* w) {
        return w != nullptr && w != dialog && dialog->isAncestorOf(w) && w->isVisible();
    };
    QWidget* focus = nullptr;
    for (QWidget* candidate : {asked.data(), dialog->focusWidget(), own.data()})
        if (focus == nullptr && usable(candidate))
            focus = candidate;
    if (focus == nullptr) {
        const QList<QWidget*> order = tabOrder(dialog);
        focus = order.isEmpty() ? nullptr : order.first();
    }
    if (focus != nullptr) {
        focus->setFocus(Qt::OtherFocusReason);
        revealFocus(focus);
    } else {
        // A dialog without a control (a progress) holds the focus itself, without a ring: the page
        // under it keeps no key, and a Space meanwhile switches nothing there.
        dialog->setProperty("brevaloFocusBorderless", true);
        dialog->setFocus(Qt::OtherFocusReason);
    }
    const int result = co_await qCoro(w, &DialogWatch::done);
    co_return result;
}

} // namespace brevalo

#include "open_dialog.moc"
