#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace brevalo {

// What saving a file gave: the chosen file as a file URI, or dismissed with an empty text.
struct SaveResult {
    enum class Status { success, dismissed };
    Status status = Status::dismissed;
    QString uri;
};

// Asks where to save ("Desa com a", proposing `suggestedName`) and writes the bytes there. The
// chosen file is replaced only once the new bytes are complete on disk.
QCoro::Task<SaveResult> saveBytesAs(QByteArray bytes, QString suggestedName, QWidget* parent = nullptr);

// On the desktop sharing is saving: the media type, subject, title and origin are not used.
QCoro::Task<SaveResult> shareBytesAsFile(QByteArray bytes, QString suggestedName, QString mediaType,
                                         QString subject, std::optional<QString> title = std::nullopt,
                                         std::optional<QString> origin = std::nullopt,
                                         QWidget* parent = nullptr);

// All bytes of a file the user picked; the picker's leftovers are cleared afterwards, also when
// the read fails.
QCoro::Task<QByteArray> readPickedFile(QString path);
// Nothing to remove on the desktop: the open dialog hands over the file itself.
QCoro::Task<void> clearPickerLeftovers();

// Replaces `path` with `bytes` by writing a sibling and renaming it into place, so that a failed
// write leaves the old file as it was. Throws FileSystemFailure.
void writeFileReplacing(const QString& path, const QByteArray& bytes);

} // namespace brevalo
