#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

namespace brevalo {

// "On són les dades?" ("where-is-data-dialog"); the server paragraph ("where-roaming") only when the
// data folder lies in a roaming profile.
class WhereIsDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit WhereIsDataDialog(bool roaming, QWidget* parent = nullptr);
};

QCoro::Task<void> showWhereIsData(QWidget* context, bool roaming);

// One open-source component the program ships or links, and the asset that holds its licence.
struct SoftwareLicence {
    QString name;
    QString licence; // in short, as a teacher reads it
    QString assetPath;
};
// Every component, in the order the licences dialog lists them.
QList<SoftwareLicence> softwareLicences();
// What the dialog shows for one: its licence file, then the whole text of every common licence the
// file refers to by its path ("/usr/share/common-licenses/GPL-3"), which is shipped beside it.
QString softwareLicenceText(const SoftwareLicence& component);

// The licences of everything the program ships or links ("licences-dialog"): the components
// ("licences-list"), the text of the one chosen ("licences-text"), and the toolkit's own page
// ("licences-qt").
QCoro::Task<void> showLicences(QWidget* context);

} // namespace brevalo
