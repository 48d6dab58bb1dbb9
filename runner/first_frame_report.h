#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QEvent;

namespace brevalo {

// With BREVALO_REPORT_FIRST_FRAME set, the program ends right after its first painted start page
// and prints one line on its standard output about that start:
//   first-frame rss_MiB=<peak memory> direction=<ltr|rtl> window_icon=<0|1> app_fonts=<n> missing=<assets>
// The installed program's smoke test and the start-up benchmark start it this way. The variable's
// value, when not empty, is a text the first group card must show (say, a student count), so that
// a frame painted before the data came in does not count. An empty folder's first screen, the
// welcome tour, counts as it is.
class FirstFrameReport : public QObject {
public:
    // Installs the report when the variable is set; otherwise does nothing and returns null.
    static FirstFrameReport* installIfAsked(QObject* parent);
    // Run just before the program ends, which it does without unwinding: what a normal end would
    // let go of and outlives the process otherwise (the single-copy socket's file).
    void setBeforeEnd(std::function<void()> beforeEnd) { m_beforeEnd = std::move(beforeEnd); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstFrameReport(QString cardText, QObject* parent);
    bool isStartPage(QObject* watched) const;
    QString m_cardText;
    bool m_reported = false;
    QSet<QString> m_seen;
    std::function<void()> m_beforeEnd;
};

} // namespace brevalo
