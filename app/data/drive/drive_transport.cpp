/*
 * Keeps the sync state, photos and other named files in the Drive app folder. Each request goes
 * through send, which adds the token, retries once after a 401 and turns other refused answers
 * into a DriveException; list and revisionsOf add paging on top. Drive allows several files of one
 * name, so the oldest state file counts as the state, and uploadState checks revisions both before
 * and after its write. m_photoIds maps photo names to file ids between calls: listPhotos rebuilds
 * it, and uploads, lookups and deletions keep it in step.
 */
#include "data/drive/drive_transport.h"

#include "formats/sync_state/sync_photo_ref.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>

namespace brevalo {

namespace {

const QString kSpace = QStringLiteral("appDataFolder");
const QString kStateName = QStringLiteral("estat.json.gz");
const QString kPhotoPrefix = QStringLiteral("foto-");
const QString kGzip = QStringLiteral("application/gzip");
const QString kJpeg = QStringLiteral("image/jpeg");
const QString kZip = QStringLiteral("application/zip");
const QSet<int> kOk{200};
// With no query, list filters by nothing but the bin and so answers the whole folder.
const std::optional<QString> kNoQuery;
// With no revision, download reads the file's current content.
const std::optional<QString> kHead;

// The HTTP status plays no part here: callers pass only answers that send has accepted. An array
// at the top level fails like malformed text.
QJsonObject jsonObject(const HttpAnswer& answer) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw FormatFailure(QStringLiteral("La resposta del Drive no és un objecte JSON"));
    return doc.object();
}

// A missing key gives an undefined value, which fails the string test just as a number or null
// does. Empty text passes.
QString requiredText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw FormatFailure(QStringLiteral("Falta \"%1\" a la resposta del Drive").arg(QLatin1String(key)));
    return value.toString();
}

DriveFile driveFileOf(const QJsonObject& object) {
    DriveFile file;
    file.id = requiredText(object, "id");
    file.name = requiredText(object, "name");
    // A missing revision stays none; as empty text it would look like a real revision to the
    // comparisons in uploadState.
    if (const QJsonValue rev = object.value(QStringLiteral("headRevisionId")); rev.isString())
        file.headRevisionId = rev.toString();
    // A missing time becomes empty text, which stateFiles sorts before any real time.
    file.createdTime = object.value(QStringLiteral("createdTime")).toString();
    return file;
}

// A listing goes from page to page for as long as the answers say so: a token that comes back,
// or more pages or entries than an app folder ever holds, would keep it going without end.
class Paging {
public:
    static constexpr int kMaxPages = 1000;
    static constexpr qsizetype kMaxEntries = 100'000;

    // Throws when the listing, now `entries` long, may not go on to `token`.
    void next(const QString& token, qsizetype entries) {
        // Runs once for each page that names a successor, so the 1000th such page throws and a
        // listing reads at most 1000 pages. Remembering each token catches long loops (A, B, A) as
        // well as a token that repeats at once.
        if (++m_pages >= kMaxPages || entries > kMaxEntries || m_seen.contains(token))
            throw DriveException(DriveProblem::unexpected, QStringLiteral("llista del Drive sense final"));
        m_seen.insert(token);
    }

private:
    int m_pages = 0;
    QSet<QString> m_seen;
};

QString revisionText(const std::optional<QString>& revision) {
    return revision ? *revision : QStringLiteral("null");
}

} // namespace

DriveSyncTransport::DriveSyncTransport(std::shared_ptr<QNetworkAccessManager> client,
                                       AccessTokenFn accessToken, GoogleHosts hosts)
    : m_client(std::move(client)), m_accessToken(std::move(accessToken)), m_hosts(std::move(hosts)) {}

// Multiplying before dividing keeps parts of a second: 32,768 bytes add 500 ms, where dividing
// first would add 0. 1,048,576 bytes give 60,000 + 16,000 = 76,000 ms.
qint64 DriveSyncTransport::timeoutFor(qint64 bytes) {
    return kDefaultLimitMs + bytes * 1000 / 65536;
}

QString DriveSyncTransport::quoted(const QString& name) {
    QString escaped = name;
    // Backslashes go first: done second, this step would double the ones added before the quotes.
    // The name d'or becomes 'd\'or'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QUrl DriveSyncTransport::filesUrl(const QString& suffix) const {
    return m_hosts.at(m_hosts.api, QStringLiteral("/drive/v3/files") + suffix);
}

QUrl DriveSyncTransport::uploadUrl(const QString& suffix) const {
    return m_hosts.at(m_hosts.api, QStringLiteral("/upload/drive/v3/files") + suffix);
}

// Sorts a refused answer by its status and, for 403, by words in the body, since Drive uses 403
// for a full store, missing rights and too many requests alike. What matches nothing is unexpected
// and keeps both status and body.
DriveException DriveSyncTransport::problemFor(const HttpAnswer& answer) {
    const QString body = answer.text();
    const int status = answer.status;
    const QString http = QStringLiteral("HTTP %1").arg(status);
    if (status == 401)
        return {DriveProblem::unauthorized, body};
    if (status == 403 && body.contains(QLatin1String("storageQuotaExceeded")))
        return {DriveProblem::storageFull, body};
    if (status == 403 && (body.contains(QLatin1String("insufficientPermissions")) ||
                          body.contains(QLatin1String("ACCESS_TOKEN_SCOPE_INSUFFICIENT"))))
        return {DriveProblem::unauthorized, body};
    // Too many requests and server errors pass with time, so they count as offline, not as a fault
    // of the account.
    if (status == 429 || status >= 500)
        return {DriveProblem::offline, http};
    // The first letter is left out so that both rateLimitExceeded and userRateLimitExceeded match,
    // whatever its case.
    if (status == 403 && body.contains(QLatin1String("ateLimitExceeded")))
        return {DriveProblem::offline, http};
    return {DriveProblem::unexpected, http + QStringLiteral(": ") + body};
}

// Takes a function instead of a request because each attempt needs its own reply and its own
// token. Statuses in `ok` are returned as they are, so a caller that lets 404 through must look at
// the status itself.
QCoro::Task<HttpAnswer> DriveSyncTransport::send(Perform perform, qint64 limitMs, QSet<int> ok, bool json) {
    // Lowering the download limit below the metadata limit lowers the metadata limit too.
    const qint64 maxBytes = json ? std::min(kMaxJsonAnswerBytes, m_maxDownload) : m_maxDownload;
    for (int attempt = 0;; ++attempt) {
        // The second attempt asks for a new token even if the held one has time left, because the
        // server has just refused it.
        const QString token = co_await m_accessToken(attempt > 0);
        QNetworkReply* reply = perform(QByteArray("Bearer ") + token.toUtf8());
        const HttpAnswer answer = co_await finishHttp(reply, limitMs, maxBytes);
        if (ok.contains(answer.status))
            co_return answer;
        // A token may be revoked or expire early: one fresh token, then the answer stands.
        if (answer.status == 401 && attempt == 0)
            continue;
        // A second 401 lands here and becomes unauthorized.
        throw problemFor(answer);
    }
}

// Gathers the files of all pages before answering; a failure on a later page throws and drops the
// earlier ones.
QCoro::Task<QList<DriveFile>> DriveSyncTransport::list(std::optional<QString> query) {
    QList<DriveFile> files;
    QString pageToken;
    Paging paging;
    do {
        QUrl url = filesUrl();
        QUrlQuery params;
        params.addQueryItem(QStringLiteral("spaces"), kSpace);
        // Without this condition files in the bin would be listed too.
        params.addQueryItem(QStringLiteral("q"), query ? *query + QStringLiteral(" and trashed = false")
                                                       : QStringLiteral("trashed = false"));
        // Drive answers only the fields named here. Without nextPageToken in the list the loop
        // would stop after the first page.
        params.addQueryItem(QStringLiteral("fields"),
                            QStringLiteral("nextPageToken,files(id,name,headRevisionId,createdTime)"));
        params.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1000"));
        if (!pageToken.isEmpty())
            params.addQueryItem(QStringLiteral("pageToken"), pageToken);
        url.setQuery(params.toString(QUrl::FullyEncoded));
        const QJsonObject object = co_await getJson(url);
        for (const QJsonValue& value : object.value(QStringLiteral("files")).toArray())
            files.append(driveFileOf(value.toObject()));
        // The last page has no token, which reads as empty text and ends the loop.
        pageToken = object.value(QStringLiteral("nextPageToken")).toString();
        if (!pageToken.isEmpty())
            paging.next(pageToken, files.size());
    } while (!pageToken.isEmpty());
    co_return files;
}

QCoro::Task<QJsonObject> DriveSyncTransport::getJson(QUrl url) {
    // The request function holds its own shared pointer, so the network manager lives at least as
    // long as the function.
    const auto client = m_client;
    const Perform get = [client, url](const QByteArray& auth) {
        QNetworkRequest request(url);
        request.setRawHeader("authorization", auth);
        return client->get(request);
    };
    const HttpAnswer answer = co_await send(get, kDefaultLimitMs, kOk, true);
    co_return jsonObject(answer);
}

// Sends name and content in one multipart request, so a file cannot be left behind with a name but
// no content. It makes a new file even when the name is taken; replacing needs the id and goes
// through replace.
QCoro::Task<DriveFile> DriveSyncTransport::create(QString name, QByteArray bytes, QString contentType) {
    // The receiver splits the body at this text, so it must not occur inside the content; the
    // clock's digits make that unlikely.
    const QByteArray boundary = "brevalo" + QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    QJsonObject meta;
    meta.insert(QStringLiteral("name"), name);
    // The parent puts the file in the app folder, the only space that list searches.
    meta.insert(QStringLiteral("parents"), QJsonArray{kSpace});
    // QJsonObject sorts its keys, and "name" comes before "parents" anyway.
    const QByteArray metadata = QJsonDocument(meta).toJson(QJsonDocument::Compact);
    QByteArray body;
    body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata + "\r\n";
    body += "--" + boundary + "\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n";
    body += bytes;
    // The line break before a boundary belongs to the boundary, so the stored content gains no
    // bytes. The two hyphens at the end mark the last one.
    body += "\r\n--" + boundary + "--\r\n";
    QUrl url = uploadUrl();
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("uploadType"), QStringLiteral("multipart"));
    params.addQueryItem(QStringLiteral("fields"), QStringLiteral("id,name,headRevisionId,createdTime"));
    url.setQuery(params);
    const auto client = m_client;
    const QByteArray type = "multipart/related; boundary=" + boundary;
    const Perform post = [client, url, body, type](const QByteArray& auth) {
        QNetworkRequest request(url);
        request.setRawHeader("authorization", auth);
        request.setRawHeader("content-type", type);
        return client->post(request, body);
    };
    // Measured on the whole body, so a large upload gets more time than the default limit.
    const qint64 limit = timeoutFor(body.size());
    const HttpAnswer answer = co_await send(post, limit, kOk, true);
    co_return driveFileOf(jsonObject(answer));
}

// Writes new content under the same id: the file keeps its name and gets a new head revision,
// whose id is the answer. The media upload type means that the request body is the content alone,
// without a metadata part.
QCoro::Task<QString> DriveSyncTransport::replace(QString id, QByteArray bytes) {
    QUrl url = uploadUrl(QLatin1Char('/') + id);
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("uploadType"), QStringLiteral("media"));
    params.addQueryItem(QStringLiteral("fields"), QStringLiteral("id,headRevisionId"));
    url.setQuery(params);
    const auto client = m_client;
    const Perform patch = [client, url, bytes](const QByteArray& auth) {
        QNetworkRequest request(url);
        request.setRawHeader("authorization", auth);
        request.setRawHeader("content-type", "application/gzip");
        return client->sendCustomRequest(request, "PATCH", bytes);
    };
    const qint64 limit = timeoutFor(bytes.size());
    const HttpAnswer answer = co_await send(patch, limit, kOk, true);
    co_return requiredText(jsonObject(answer), "headRevisionId");
}

// None means that the file or the revision is gone; other refusals throw. An empty file gives an
// empty array, not none.
QCoro::Task<std::optional<QByteArray>> DriveSyncTransport::download(QString id,
                                                                    std::optional<QString> revision) {
    QUrl url =
        filesUrl(QLatin1Char('/') + id + (revision ? QStringLiteral("/revisions/") + *revision : QString()));
    url.setQuery(QStringLiteral("alt=media"));
    const auto client = m_client;
    const Perform get = [client, url](const QByteArray& auth) {
        QNetworkRequest request(url);
        request.setRawHeader("authorization", auth);
        return client->get(request);
    };
    const QSet<int> ok{200, 404};
    // The content's size is not known beforehand, so the time limit is the fixed one. The last
    // argument lifts the metadata size limit and leaves the download limit.
    const HttpAnswer answer = co_await send(get, kDefaultLimitMs, ok, false);
    if (answer.status == 404)
        co_return std::nullopt;
    co_return answer.body;
}

QCoro::Task<> DriveSyncTransport::remove(QString id) {
    const QUrl url = filesUrl(QLatin1Char('/') + id);
    const auto client = m_client;
    const Perform del = [client, url](const QByteArray& auth) {
        QNetworkRequest request(url);
        request.setRawHeader("authorization", auth);
        return client->deleteResource(request);
    };
    // A file that is already gone counts as deleted, so a deletion can be repeated or race with
    // another device.
    const QSet<int> ok{200, 204, 404};
    co_await send(del, kDefaultLimitMs, ok, true);
}

// Keeps the order of Drive's listing. uploadState takes the entry before its own as the revision
// it replaced, so the ids must not be sorted or filtered here.
QCoro::Task<QStringList> DriveSyncTransport::revisionsOf(QString id) {
    QStringList ids;
    QString pageToken;
    Paging paging;
    do {
        QUrl url = filesUrl(QLatin1Char('/') + id + QStringLiteral("/revisions"));
        QUrlQuery params;
        params.addQueryItem(QStringLiteral("fields"), QStringLiteral("nextPageToken,revisions(id)"));
        params.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1000"));
        if (!pageToken.isEmpty())
            params.addQueryItem(QStringLiteral("pageToken"), pageToken);
        url.setQuery(params);
        const QJsonObject object = co_await getJson(url);
        for (const QJsonValue& value : object.value(QStringLiteral("revisions")).toArray())
            ids.append(value.toObject().value(QStringLiteral("id")).toString());
        pageToken = object.value(QStringLiteral("nextPageToken")).toString();
        if (!pageToken.isEmpty())
            paging.next(pageToken, ids.size());
    } while (!pageToken.isEmpty());
    co_return ids;
}

QCoro::Task<QList<DriveFile>> DriveSyncTransport::stateFiles() {
    const std::optional<QString> stateQuery = QStringLiteral("name = ") + quoted(kStateName);
    QList<DriveFile> files = co_await list(stateQuery);
    // All devices must pick the same file when several states exist: the oldest, and on equal
    // times the smaller id. Comparing the times as text works because Drive writes them in one
    // fixed form, largest unit first.
    std::sort(files.begin(), files.end(), [](const DriveFile& a, const DriveFile& b) {
        return a.createdTime != b.createdTime ? a.createdTime < b.createdTime : a.id < b.id;
    });
    co_return files;
}

// None covers both an absent state file and one listed without a head revision.
QCoro::Task<std::optional<QString>> DriveSyncTransport::stateRevision() {
    const QList<DriveFile> files = co_await stateFiles();
    co_return files.isEmpty() ? std::nullopt : files.first().headRevisionId;
}

QCoro::Task<std::optional<RemoteSnapshot>> DriveSyncTransport::downloadState() {
    const QList<DriveFile> files = co_await stateFiles();
    if (files.isEmpty())
        co_return std::nullopt;
    const DriveFile first = files.first();
    // The revision comes from the listing, before this download. If another device writes in
    // between, the bytes are newer than the revision, and an upload that expects that revision
    // meets a conflict instead of overwriting.
    const auto bytes = co_await download(first.id, kHead);
    // The file may have been deleted since the listing; that reads as no state.
    if (!bytes || !first.headRevisionId)
        co_return std::nullopt;
    co_return RemoteSnapshot{*bytes, *first.headRevisionId};
}

// Writes the state only if Drive still holds the revision the caller started from, with none for
// no state yet. Answers the new revision, or throws SyncRevisionConflict so that the caller can
// download and merge again.
QCoro::Task<QString> DriveSyncTransport::uploadState(QByteArray bytes, std::optional<QString> expected) {
    const QList<DriveFile> files = co_await stateFiles();
    const std::optional<QString> current = files.isEmpty() ? std::nullopt : files.first().headRevisionId;
    // Nothing has been written yet at this point. Expecting r5 while Drive has r6 is a conflict,
    // and so is expecting none while a state exists.
    if (current != expected)
        throw SyncRevisionConflict(
            QStringLiteral("esperada %1, és %2").arg(revisionText(expected), revisionText(current)));
    if (files.isEmpty()) {
        const DriveFile created = co_await create(kStateName, bytes, kGzip);
        // Two devices may both have found no state and created one. Both now see the same order,
        // so the device with the first file keeps it and the other deletes its own and reports the
        // conflict.
        const QList<DriveFile> now = co_await stateFiles();
        if (!now.isEmpty() && now.first().id != created.id) {
            co_await remove(created.id);
            throw SyncRevisionConflict(QStringLiteral("un altre aparell l'ha creat alhora"));
        }
        if (created.headRevisionId)
            co_return *created.headRevisionId;
        // The answer to the upload may lack the revision, so a new listing is asked for it.
        const auto revision = co_await stateRevision();
        if (!revision)
            throw FormatFailure(QStringLiteral("El Drive no dona la revisió de l'estat"));
        co_return *revision;
    }
    const DriveFile first = files.first();
    const QString written = co_await replace(first.id, bytes);
    // Later duplicates go only after the write has succeeded, so a failed write deletes nothing.
    for (qsizetype i = 1; i < files.size(); ++i)
        co_await remove(files.at(i).id);
    // Between the check above and the write another device may have written its state: the write
    // then replaced a revision that nobody merged. Put that revision back on top and let the run
    // merge it in another attempt.
    const QStringList revisions = co_await revisionsOf(first.id);
    // Say r5 was expected and r7 written. With the list r4, r5, r6, r7 the entry before r7 is r6,
    // not r5: r6's content is uploaded again as a newer revision and the conflict is thrown. With
    // r4, r5, r7 the write stands. If the written revision is first or not listed, there is
    // nothing to compare.
    const qsizetype at = revisions.indexOf(written);
    if (at > 0 && expected && revisions.at(at - 1) != *expected) {
        const QString lost = revisions.at(at - 1);
        const std::optional<QString> lostRevision = lost;
        if (const auto lostBytes = co_await download(first.id, lostRevision))
            co_await replace(first.id, *lostBytes);
        throw SyncRevisionConflict(QStringLiteral("esperada %1, s'ha escrit sobre %2").arg(*expected, lost));
    }
    co_return written;
}

// Stores the bytes as a separate file under the given name; the state file itself is not touched.
QCoro::Task<> DriveSyncTransport::keepBrokenState(QByteArray bytes, QString fileName) {
    co_await create(fileName, bytes, kGzip);
}

QCoro::Task<QSet<SyncPhotoRef>> DriveSyncTransport::listPhotos() {
    const std::optional<QString> query = QStringLiteral("name contains ") + quoted(kPhotoPrefix);
    const QList<DriveFile> files = co_await list(query);
    // Cleared only once the listing has succeeded, so a failed request leaves the remembered ids
    // as they were.
    m_photoIds.clear();
    QSet<SyncPhotoRef> out;
    for (const DriveFile& file : files) {
        // The query only narrows the listing; a file counts as a photo when its name can be read
        // as a reference.
        if (const auto ref = SyncPhotoRef::fromFileName(file.name)) {
            m_photoIds.insert(file.name, file.id);
            out.insert(*ref);
        }
    }
    co_return out;
}

// Looks only at the remembered ids and asks Drive nothing. Call listPhotos before a round of
// uploads, or a photo that is already there gets a second file.
QCoro::Task<> DriveSyncTransport::uploadPhoto(SyncPhotoRef ref, QByteArray bytes) {
    const QString name = ref.fileName();
    // The name carries the content's hash: a listed file already holds these bytes.
    if (m_photoIds.contains(name))
        co_return;
    const DriveFile created = co_await create(name, bytes, kJpeg);
    m_photoIds.insert(name, created.id);
}

// Answers from the remembered ids, else searches by name and remembers what it finds. A miss is
// not remembered, so a photo that another device uploads later can still be found.
QCoro::Task<std::optional<QString>> DriveSyncTransport::photoId(SyncPhotoRef ref) {
    const QString name = ref.fileName();
    if (const auto it = m_photoIds.constFind(name); it != m_photoIds.cend())
        co_return QString(*it); // a copy: QCoro moves from an lvalue
    const std::optional<QString> query = QStringLiteral("name = ") + quoted(name);
    const QList<DriveFile> files = co_await list(query);
    if (files.isEmpty())
        co_return std::nullopt;
    m_photoIds.insert(name, files.first().id);
    co_return files.first().id;
}

// None covers both a name that Drive does not know and a file that has gone since its id was
// remembered.
QCoro::Task<std::optional<QByteArray>> DriveSyncTransport::downloadPhoto(SyncPhotoRef ref) {
    const auto id = co_await photoId(ref);
    if (!id)
        co_return std::nullopt;
    const QString fileId = *id;
    co_return co_await download(fileId, kHead);
}

QCoro::Task<> DriveSyncTransport::deletePhoto(SyncPhotoRef ref) {
    const auto id = co_await photoId(ref);
    if (!id)
        co_return;
    co_await remove(*id);
    // A leftover entry would make uploadPhoto skip this photo later. If the deletion throws, the
    // entry stays, as the file may still exist.
    m_photoIds.remove(ref.fileName());
}

QCoro::Task<int> DriveSyncTransport::deletionPass(std::optional<QString> keptId) {
    const QList<DriveFile> files = co_await list(kNoQuery);
    QList<DriveFile> others;
    QList<DriveFile> states;
    for (const DriveFile& file : files) {
        // These files are neither deleted nor counted; if they were counted, eraseAll would not
        // see a pass that found nothing.
        if ((keptId && file.id == *keptId) || file.name.startsWith(kErasurePrefix))
            continue;
        (file.name == kStateName ? states : others).append(file);
    }
    // State files go last, so they are still in place if deleting one of the others throws.
    for (const DriveFile& file : others)
        co_await remove(file.id);
    for (const DriveFile& file : states)
        co_await remove(file.id);
    co_return int(others.size() + states.size());
}

// Leaves the marker as the only state file and answers its revision, or empty text when Drive
// gives none. The marker is normally written before the first deletion, so an interrupted erasure
// already shows it.
QCoro::Task<QString> DriveSyncTransport::eraseAll(QByteArray marker) {
    std::optional<DriveFile> written;
    try {
        written = co_await create(kStateName, marker, kGzip);
    } catch (const DriveException& e) {
        // A full Drive still lets files go: delete first, write the marker afterwards.
        if (e.problem() != DriveProblem::storageFull)
            throw;
    }
    // Without a marker there is no id to keep, and the first pass also deletes the old state files
    // to make room.
    const std::optional<QString> kept = written ? std::optional<QString>(written->id) : std::nullopt;
    co_await deletionPass(kept);
    if (!written)
        written = co_await create(kStateName, marker, kGzip);
    // The marker is kept by its id, because the state files to be deleted have the same name.
    const std::optional<QString> markerId = written->id;
    // Other devices may upload while files are being deleted, so passes go on until one finds
    // nothing. Five is the limit, so steady uploads cannot hold this up for ever.
    for (int pass = 0; pass < 5; ++pass)
        if (co_await deletionPass(markerId) == 0)
            break;
    m_photoIds.clear();
    if (written->headRevisionId)
        co_return *written->headRevisionId;
    const std::optional<QString> revision = co_await stateRevision();
    co_return revision.value_or(QString());
}

// A single pass that keeps state files by name, however many there are, along with files that have
// the erasure prefix.
QCoro::Task<> DriveSyncTransport::deleteAllExceptState() {
    const QList<DriveFile> files = co_await list(kNoQuery);
    for (const DriveFile& file : files)
        if (file.name != kStateName && !file.name.startsWith(kErasurePrefix))
            co_await remove(file.id);
    m_photoIds.clear();
}

QCoro::Task<QStringList> DriveSyncTransport::listFiles(QString prefix) {
    const std::optional<QString> query = QStringLiteral("name contains ") + quoted(prefix);
    const QList<DriveFile> files = co_await list(query);
    QStringList names;
    // The prefix is tested again because Drive's contains follows its own matching rules, such as
    // ignoring case.
    for (const DriveFile& file : files)
        if (file.name.startsWith(prefix))
            names.append(file.name);
    co_return names;
}

// Does not look for an existing file: uploading one name twice leaves two files.
QCoro::Task<> DriveSyncTransport::uploadFile(QString name, QByteArray bytes) {
    co_await create(name, bytes, kZip);
}

// None when no file has this name, or when it disappears between the search and the download.
QCoro::Task<std::optional<QByteArray>> DriveSyncTransport::downloadFile(QString name) {
    const std::optional<QString> query = QStringLiteral("name = ") + quoted(name);
    const QList<DriveFile> files = co_await list(query);
    if (files.isEmpty())
        co_return std::nullopt;
    const QString fileId = files.first().id;
    co_return co_await download(fileId, kHead);
}

QCoro::Task<> DriveSyncTransport::deleteFile(QString name) {
    const std::optional<QString> query = QStringLiteral("name = ") + quoted(name);
    const QList<DriveFile> files = co_await list(query);
    // One name may belong to several files, so all of them go.
    for (const DriveFile& file : files)
        co_await remove(file.id);
}

} // namespace brevalo
