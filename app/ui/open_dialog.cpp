#include "ui/open_dialog.h"

#include <QCoroSignal>
#include <QDialog>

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
    dialog->open();
    const int result = co_await qCoro(w, &DialogWatch::done);
    co_return result;
}

} // namespace brevalo

#include "open_dialog.moc"
