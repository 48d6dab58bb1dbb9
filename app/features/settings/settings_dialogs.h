#pragma once

#include <QCoroTask>
#include <QDialog>

namespace brevalo {

// "On són les dades?" ("where-is-data-dialog"); the server paragraph ("where-roaming") only when the
// data folder lies in a roaming profile.
class WhereIsDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit WhereIsDataDialog(bool roaming, QWidget* parent = nullptr);
};

QCoro::Task<void> showWhereIsData(QWidget* context, bool roaming);

// The licences of what ships with the program ("licences-dialog"): the fonts' licence texts, and
// the toolkit's own page ("licences-qt").
QCoro::Task<void> showLicences(QWidget* context);

} // namespace brevalo
