#pragma once

// The sync's remote store in the hidden app-data folder of the teacher's Google Drive, through
// the Drive v3 files and upload endpoints.

#include "data/drive/drive_exception.h"
#include "data/drive/google_hosts.h"
#include "data/drive/http_call.h"
#include "data/sync/sync_transport.h"

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>

#include <functional>
#include <memory>

namespace brevalo {

// A bearer token; with `refresh` a new one even when the one held is still valid.
using AccessTokenFn = std::function<QCoro::Task<QString>(bool refresh)>;

struct DriveFile {
    QString id;
    QString name;
    std::optional<QString> headRevisionId;
    QString createdTime;
};

class DriveSyncTransport : public SyncTransport {
public:
    static constexpr qint64 kDefaultLimitMs = 60'000;

    DriveSyncTransport(std::shared_ptr<QNetworkAccessManager> client, AccessTokenFn accessToken,
                       GoogleHosts hosts = GoogleHosts::current());

    // 60 s plus 1 s for every 65,536 bytes, in whole milliseconds.
    static qint64 timeoutFor(qint64 bytes);
    // A query's name between single quotes, its quotes and backslashes escaped.
    static QString quoted(const QString& name);

    QCoro::Task<std::optional<QString>> stateRevision() override;
    QCoro::Task<std::optional<RemoteSnapshot>> downloadState() override;
    QCoro::Task<QString> uploadState(QByteArray bytes, std::optional<QString> expected) override;
    QCoro::Task<> keepBrokenState(QByteArray bytes, QString fileName) override;
    QCoro::Task<QSet<SyncPhotoRef>> listPhotos() override;
    QCoro::Task<> uploadPhoto(SyncPhotoRef ref, QByteArray bytes) override;
    QCoro::Task<std::optional<QByteArray>> downloadPhoto(SyncPhotoRef ref) override;
    QCoro::Task<> deletePhoto(SyncPhotoRef ref) override;
    QCoro::Task<QString> eraseAll(QByteArray marker) override;
    QCoro::Task<> deleteAllExceptState() override;

    QCoro::Task<QStringList> listFiles(QString prefix) override;
    QCoro::Task<> uploadFile(QString name, QByteArray bytes) override;
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString name) override;
    QCoro::Task<> deleteFile(QString name) override;

    // Answers above this size are refused (the sync state's own cap by default).
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownload = bytes; }

    // The Drive problem of a failed answer.
    static DriveException problemFor(const HttpAnswer& answer);

private:
    using Perform = std::function<QNetworkReply*(const QByteArray& authorization)>;
    // `json`: the answer is metadata, and bounded as such.
    QCoro::Task<HttpAnswer> send(Perform perform, qint64 limitMs, QSet<int> ok, bool json);

    // A GET whose answer must be a JSON object.
    QCoro::Task<QJsonObject> getJson(QUrl url);
    QCoro::Task<QList<DriveFile>> list(std::optional<QString> query);
    QCoro::Task<DriveFile> create(QString name, QByteArray bytes, QString contentType);
    QCoro::Task<QString> replace(QString id, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> download(QString id, std::optional<QString> revision);
    QCoro::Task<> remove(QString id);
    QCoro::Task<QStringList> revisionsOf(QString id);

    QCoro::Task<QList<DriveFile>> stateFiles();
    QCoro::Task<std::optional<QString>> photoId(SyncPhotoRef ref);
    // One pass of eraseAll's deletions; answers how many files it had to delete.
    QCoro::Task<int> deletionPass(std::optional<QString> keptId);

    QUrl filesUrl(const QString& suffix = {}) const;
    QUrl uploadUrl(const QString& suffix = {}) const;

    std::shared_ptr<QNetworkAccessManager> m_client;
    AccessTokenFn m_accessToken;
    GoogleHosts m_hosts;
    QHash<QString, QString> m_photoIds;
    qint64 m_maxDownload = kMaxDownloadBytes;
};

} // namespace brevalo
