#pragma once

// What every points screen shares, so that a point looks and reads the same everywhere.

#include "ui/theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace brevalo {

class SnackMessenger;

// Red below 0, grey at 0, green above; in a dark theme the red and green are mixed 40 % toward white.
QColor pointsColor(long long value, Brightness brightness);
// The colour for the current theme.
QColor pointsColorOf(long long value);

// A rounded badge with the signed value ("+5", "0", "-12") in its colour.
class PointsBadge : public QWidget {
    Q_OBJECT
public:
    explicit PointsBadge(long long value = 0, bool large = false, QWidget* parent = nullptr);
    void setValue(long long value);
    long long value() const { return m_value; }
    QString text() const;
    QColor color() const { return pointsColorOf(m_value); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;
    long long m_value;
    bool m_large;
};

// One value of the selector ("point-value-<value>").
class PointValueSegment : public QAbstractButton {
    Q_OBJECT
public:
    PointValueSegment(int value, QWidget* parent);
    int value() const { return m_value; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, std::optional<QColor> ink);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value;
    bool m_selected = false;
    QColor m_ink;
};

// The six point values as segmented buttons ("point-value-selector"): one row when the window is
// 520 pixels wide or more, else the negative values above the positive ones. A press on an
// unselected value announces it; a press on the selected one only empties the selection.
class PointValueSelector : public QWidget {
    Q_OBJECT
public:
    explicit PointValueSelector(int value, QWidget* parent = nullptr);
    int value() const { return m_value; }
    void setValue(int value);
    bool isTwoRows() const { return m_twoRows; }
    PointValueSegment* segment(int value) const;

Q_SIGNALS:
    void valueChosen(int value);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    void refresh();
    void press(PointValueSegment* segment);

    int m_value;
    bool m_twoRows = false;
    bool m_arranged = false;
    bool m_selectionEmptied = false;
    std::vector<PointValueSegment*> m_segments;
    QWidget* m_negative;
    QWidget* m_positive;
    QPointer<QWidget> m_watchedWindow;
};

// The width of the app's main window around `widget` (a dialog's own window does not count).
int appWindowWidth(const QWidget* widget);

// Replaces every snack of the nearest messenger with one showing `message`, with "Desfés" when
// `onUndo` is given.
void showPointsSnack(const QWidget* context, const QString& message, std::function<void()> onUndo = {});
void showPointsSnackOn(SnackMessenger* messenger, const QString& message, std::function<void()> onUndo = {});

} // namespace brevalo

#include "base/while_alive.h"

#include <exception>
#include <QCoroFuture>
#include <QFuture>

namespace brevalo {

class AppLocalizations;

// The outcome of a write awaited on behalf of `owner`: its result (none, or false for a write
// without one, when the owner went meanwhile) or its failure.
template <class T> struct WriteOutcome {
    typename WhileAlive<T>::Result result{};
    std::exception_ptr failure;
};

template <class T> QCoro::Task<WriteOutcome<T>> awaitWrite(const QObject* owner, QFuture<T> future) {
    WriteOutcome<T> outcome;
    try {
        auto work = whileAlive(owner, std::move(future));
        outcome.result = co_await work;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The friendly text of a failure, for the points messages.
QString pointsFailureText(std::exception_ptr failure, const AppLocalizations& l10n);

} // namespace brevalo
