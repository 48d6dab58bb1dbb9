#pragma once

// One HTTP exchange with a time limit and a cap on the answer's size, as the calls to Google
// need them.

#include "formats/backup/backup_archive.h"

#include <QByteArray>
#include <QNetworkReply>

#include <qcoro/qcorotask.h>

namespace brevalo {

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QString text() const { return QString::fromUtf8(body); }
};

// Sync state, photos and backups are all below this (a backup is never made bigger); a bigger answer
// is refused unread.
inline constexpr qint64 kMaxDownloadBytes = kMaxBackupFileBytes;
// A JSON answer (a listing page, a file's metadata, a token) is a few hundred kilobytes at most;
// read into a document it takes several times its size, so one as big as a download is refused.
inline constexpr qint64 kMaxJsonAnswerBytes = 8 * 1024 * 1024;

// Waits for the reply (which it deletes) at most `limitMs`. A reply without an HTTP status
// (no connection, time-out, protocol failure) throws DriveException(offline); an answer over
// `maxBytes` throws DriveException(unexpected).
QCoro::Task<HttpAnswer> finishHttp(QNetworkReply* reply, qint64 limitMs, qint64 maxBytes = kMaxDownloadBytes);

// "application/x-www-form-urlencoded" body of the fields, in order.
QByteArray formBody(const QList<QPair<QString, QString>>& fields);

} // namespace brevalo
