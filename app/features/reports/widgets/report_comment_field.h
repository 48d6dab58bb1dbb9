#pragma once

#include "features/reports/report_values.h"
#include "state/app_scope.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;

namespace brevalo {

class AppLocalizations;
class SnackMessenger;

// The comment for the family of one student and one term. It saves by itself: a while after the
// last keystroke, on focus loss, when it moves to another student or term, and when it goes. Text
// the teacher typed and that is not stored yet is never replaced by the stored comment.
class ReportCommentField : public QWidget {
    Q_OBJECT
public:
    // The pending-save timer; tests fire it by hand.
    class SaveTimer {
    public:
        virtual ~SaveTimer() = default;
        virtual void start(int ms, std::function<void()> fire) = 0;
        virtual void cancel() = 0;
    };
    using Writer = std::function<QFuture<void>(qint64 studentId, qint64 termId, const QString& text)>;
    struct Options {
        std::unique_ptr<SaveTimer> timer; // a QTimer by default
        Writer write;                     // the gradebook's comment write by default
    };
    static constexpr int kSaveDelayMs = 800;

    ReportCommentField(AppScope& scope, qint64 studentId, qint64 termId, QWidget* parent = nullptr,
                       Options options = {});
    ~ReportCommentField() override;

    // Shows another student or term: what was typed for the previous pair is stored first.
    void setPair(qint64 studentId, qint64 termId);
    // Stores what is pending; true when nothing was pending or it was stored.
    QCoro::Task<bool> flush();

    QString text() const;
    bool saveFailed() const { return m_saveFailed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void listen();
    void onStored();
    void onChanged();
    QCoro::Task<bool> save(qint64 studentId, qint64 termId);
    void setSaveFailed(bool failed);
    void takeMessenger();

    AppScope& m_scope;
    qint64 m_studentId;
    qint64 m_termId;
    Options m_options;
    QPlainTextEdit* m_edit;
    QLabel* m_helper;
    QLabel* m_error;
    AppScope::Handle<ReportCommentValue> m_stored;
    QMetaObject::Connection m_storedConnection;
    QPointer<SnackMessenger> m_messenger;
    const AppLocalizations* m_l10n;
    bool m_applying = false;
    bool m_dirty = false;
    // Saves of this pair still being written, and whether the teacher has typed in it.
    int m_saving = 0;
    bool m_typed = false;
    bool m_saveFailed = false;
    bool m_hasStored = false;
};

} // namespace brevalo
