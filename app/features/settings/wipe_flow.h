#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QCheckBox;

namespace brevalo {

class AppScope;

struct WipeChoice {
    bool drive = false;
    bool localCopies = false;
    bool operator==(const WipeChoice&) const = default;
};

struct WipeDialogInputs {
    bool syncAvailable = false;
    std::optional<QString> account; // none whenever sync is unavailable
    int localCopies = 0;
    std::optional<QString> localFolder;
    int setAside = 0;
};

// "Vols esborrar totes les dades?" ("wipe-dialog"): what goes, and what outside this device may go
// too ("wipe-drive", "wipe-local"); "Continua" ("wipe-continue") always enabled.
class WipeDialog : public QDialog {
    Q_OBJECT
public:
    WipeDialog(const WipeDialogInputs& inputs, QWidget* parent = nullptr);
    WipeChoice choice() const;
    QCheckBox* driveBox() const { return m_drive; }
    QCheckBox* localBox() const { return m_local; }

private:
    QCheckBox* m_drive = nullptr;
    QCheckBox* m_local = nullptr;
};

// The whole flow of "Esborra totes les dades" from `page`: the dialog, the typed word, the wipe,
// the set-aside databases, the term choices and, when ticked, the local copies. Never throws.
QCoro::Task<void> runWipeFlow(QWidget* page, AppScope& scope);

} // namespace brevalo
