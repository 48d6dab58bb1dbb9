#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace brevalo {

// The folder a file dialog opens in: the user's documents folder when it exists, else the home
// folder (a missing folder would be taken for a file name).
QString fileDialogStartFolder(const QString& documentsFolder);

// The types a save dialog offers for `fileName`: its own first ("Full de càlcul (*.xlsx)"), then
// every file; only the last one for a name without an extension.
QStringList saveDialogFilters(const QString& fileName);

// The toolkit's file dialogs keep the folders visited and how they were shown in a settings file of
// the user ("QtProject"). Like every file of the program it is kept private (0600): it is made so
// before it is first written, and made so again. The dialogs below do it as they open and go.
void keepFileDialogSettingsPrivate();

// The dialogs below belong to `parent`; whoever opens one deletes it once it has closed.

// A dialog to open a file, in `folder`, of the types of `filters` (as QFileDialog takes them; none
// for any file). Where the toolkit draws the dialog itself, its dates and sizes are written the
// Catalan way.
QFileDialog* openFileDialog(QWidget* parent, const QString& title, const QString& folder,
                            const QStringList& filters);

// A dialog to save `suggestedName` in `folder`; it asks before it replaces a file, and a name typed
// without an extension takes the one of the suggested name while its type is chosen.
QFileDialog* saveFileDialog(QWidget* parent, const QString& title, const QString& folder,
                            const QString& suggestedName);

} // namespace brevalo
