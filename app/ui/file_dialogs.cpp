/*
 * Builds the open and save file dialogs and keeps the toolkit's settings file private around their
 * use. Both kinds start in fileDialog, which protects that file, installs the Catalan list and
 * ties a second protection to the dialog's destruction. The save dialog derives its filters from
 * the suggested name and keeps the default suffix in step with the chosen filter.
 */
#include "ui/file_dialogs.h"

#include "platform/file_system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QSettings>

#include <algorithm>

namespace brevalo {

namespace {

// The toolkit writes the dates and sizes of its file list in the system's language; a teacher
// reads them in Catalan, like the rest of the program.
class CatalanFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // Only the displayed text of two columns changes; other roles, and a source that is not a
        // QFileSystemModel, pass through untouched.
        if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn))
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
                // The file model understands only its own indexes, not those of this proxy.
                const QModelIndex source = mapToSource(index);
                const QLocale catalan(QLocale::Catalan, QLocale::Spain);
                // For example, 5 March 2024 at 9:07 reads "5/3/2024 9:07".
                if (index.column() == kDateColumn)
                    return catalan.toString(files->lastModified(source), QStringLiteral("d/M/yyyy H:mm"));
                if (files->isDir(source))
                    return QString();
                return catalan.formattedDataSize(files->size(source));
            }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel orders its columns as name 0, size 1, type 2 and date modified 3.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

QFileDialog* fileDialog(QWidget* parent, const QString& title, const QString& folder) {
    // Done before the dialog exists and again on destroyed, which QObject emits after
    // QFileDialog's own destructor has run, so a write made there is covered too.
    keepFileDialogSettingsPrivate();
    auto* dialog = new QFileDialog(parent, title, folder);
    // It writes its settings as it goes.
    QObject::connect(dialog, &QObject::destroyed, [] { keepFileDialogSettingsPrivate(); });
    dialog->setObjectName(QStringLiteral("file-dialog"));
    dialog->setProxyModel(new CatalanFileList(dialog));
    return dialog;
}

// Expects a lower-case suffix; an unlisted one such as "txt" becomes "Fitxer .txt".
QString fileTypeName(const QString& suffix) {
    if (suffix == u"xlsx")
        return QStringLiteral("Full de càlcul");
    if (suffix == u"csv")
        return QStringLiteral("Text separat per comes");
    if (suffix == u"pdf")
        return QStringLiteral("Document PDF");
    if (suffix == u"zip")
        return QStringLiteral("Arxiu comprimit");
    return QStringLiteral("Fitxer .") + suffix;
}

} // namespace

void keepFileDialogSettingsPrivate() {
    // This QSettings object serves only to learn the path.
    const QString path = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    if (!QFileInfo::exists(path)) {
        // Made empty and private: the toolkit's later writes keep the permissions of the file
        // they replace.
        QDir().mkpath(QFileInfo(path).path());
        QFile made(path);
        // NewOnly makes the open fail if the file appeared since the test above, so settings
        // written meanwhile are not truncated.
        made.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Also covers a file that existed before; the one made above is already closed here.
    files::makePrivate(path);
}

QString fileDialogStartFolder(const QString& documentsFolder) {
    if (!documentsFolder.isEmpty() && QFileInfo(documentsFolder).isDir())
        return documentsFolder;
    return QDir::homePath();
}

QStringList saveDialogFilters(const QString& fileName) {
    // Only the part after the last dot counts: "Notes.XLSX" gives "xlsx" and so "Full de càlcul
    // (*.xlsx)".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    QStringList filters;
    // A suffix of letters and digits only: anything else would break the filter's pattern.
    const bool plain = !suffix.isEmpty() && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        // Explicit ranges rather than isLetter, which would also accept accented letters.
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
    if (plain)
        filters << QStringLiteral("%1 (*.%2)").arg(fileTypeName(suffix), suffix);
    // Added in every case, so the list is never empty and saveFileDialog can take its first entry.
    filters << QStringLiteral("Tots els fitxers (*)");
    return filters;
}

QFileDialog* openFileDialog(QWidget* parent, const QString& title, const QString& folder,
                            const QStringList& filters) {
    auto* dialog = fileDialog(parent, title, folder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    return dialog;
}

QFileDialog* saveFileDialog(QWidget* parent, const QString& title, const QString& folder,
                            const QString& suggestedName) {
    auto* dialog = fileDialog(parent, title, folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QStringList filters = saveDialogFilters(suggestedName);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    // The file's own type adds its suffix to a name typed without one; "Tots els fitxers" adds none.
    const QString ownSuffix = filters.size() > 1 ? QFileInfo(suggestedName).suffix() : QString();
    // Empty when the list holds only "Tots els fitxers", that is, when the suffix was missing or
    // not plain. Otherwise it keeps the case of the suggested name, unlike the filter.
    dialog->setDefaultSuffix(ownSuffix);
    QFileDialog* raw = dialog;
    // The filter and suffix are captured by value because the locals are gone when the user
    // changes the type. Returning to the first filter restores the suffix.
    QObject::connect(raw, &QFileDialog::filterSelected, raw,
                     [raw, own = filters.first(), ownSuffix](const QString& filter) {
                         raw->setDefaultSuffix(filter == own ? ownSuffix : QString());
                     });
    dialog->selectFile(suggestedName);
    return dialog;
}

} // namespace brevalo
