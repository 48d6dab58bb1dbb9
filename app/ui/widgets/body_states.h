#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QStackedWidget;
class QWidget;

namespace brevalo {

// Shows `view` in `stack` in place of `shown`, which goes; `shown` then names the new view.
void replaceStateView(QStackedWidget* stack, QPointer<QWidget>& shown, QWidget* view);

// What a page about the current term shows while there is none: "loading" (a loading view) until
// the terms are read, then "noTerm" (an empty state). `show` is asked only for a state other than
// `shown`.
void showNoTermState(bool termsRead, const QString& shown,
                     const std::function<void(const QString& state, QWidget* view)>& show);

} // namespace brevalo
