/*
 * Requests all enter through answer(), which logs them, lets a forced failure win, serves the
 * token and revocation paths, and only then asks for a bearer token and routes to the Drive calls.
 * Files, codes and tokens live in plain maps and sets that tests also reach directly, so a test
 * can prepare or change the state between two requests. One counter feeds the ids, tokens and
 * creation times, which keeps them distinct and repeatable for the same order of calls.
 */
#pragma once

// A stand-in for Google on 127.0.0.1: the Drive v3 files and upload endpoints over an app-data
// folder kept in memory (with revisions), and the OAuth token and revocation endpoints. Tests
// point the transport and the sign-in at `base()`, and can make it answer with failures.

#include "data/drive/http_listener.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <limits>
#include <optional>

namespace brevalo::test {

class FakeGoogle {
public:
    // Kept oldest first in File::revisions; the last one is the file's current content.
    struct Revision {
        QString id;
        QByteArray bytes;
    };
    // Must hold at least one revision: listing, reading and contentOf() take the last one without
    // checking. put() adds the first together with the file, so keep to that when changing files()
    // by hand.
    struct File {
        QString id;
        QString name;
        QString createdTime;
        QList<Revision> revisions;
    };
    // One planned failure. The path is matched as a substring, so an empty pathContains fits any
    // path. The entry is used up after `times` matching requests, and even a value of 0 answers
    // once, because the count is checked after it is lowered.
    struct Forced {
        QString pathContains;
        QByteArray method; // empty: any
        int status = 500;
        QByteArray body;
        int times = 1;
    };

    // Reaches the client only inside the id token of an authorization_code answer, so a change
    // shows at the next sign-in and not at a token refresh.
    QString email = QStringLiteral("mestra@example.com");
    // Called before a replace is written: another device's write can land there.
    std::function<void(const QString& fileId)> beforeReplace;
    // Makes uploads, new or replacing, answer 403 before anything is stored. Listing, reading and
    // deleting go on, and put() and replaceNow() still write.
    bool storageFull = false;

    FakeGoogle()
        : m_listener([this](const QHttpServerRequest& r, QHttpServerResponder& w) { answer(r, w); }, nullptr,
                     std::numeric_limits<qint64>::max()) {
        // Listening starts in the body, when the members that answer() uses are built; they are
        // declared after the listener.
        m_listener.listenLoopback();
    }

    // Carries no path of its own: callers add "/token", "/revoke" or the Drive paths, which
    // answer() compares from the root.
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_listener.port())); }
    // Stops answering: the next requests find no server.
    void goOffline() { m_listener.close(); }

    // Entries are tried in the order they were added and the first match wins. Two single failures
    // for "/token", 500 then 503, answer the first and second request; the third gets the real
    // answer.
    void force(Forced forced) { m_forced.append(std::move(forced)); }
    void clearForced() { m_forced.clear(); }

    // The code the consent page would hand to the browser for this PKCE challenge.
    QString issueCode(const QString& challenge) {
        // The challenge is kept with the code, so that token() can check the verifier sent later
        // against it.
        const QString code = QStringLiteral("code-%1").arg(++m_counter);
        m_codes.insert(code, challenge);
        return code;
    }
    // A login as if the teacher had connected before: its refresh token.
    QString issueRefreshToken() {
        const QString token = QStringLiteral("refresh-%1").arg(++m_counter);
        m_refreshTokens.insert(token);
        return token;
    }
    // The next Drive call gets a 401, while refresh tokens stay valid: this is how a test makes
    // the client renew its access.
    void expireAccessTokens() { m_accessTokens.clear(); }
    // Gives a valid token without a request, so tokenCalls() does not move.
    QString issueAccessToken() {
        const QString token = QStringLiteral("access-%1").arg(++m_counter);
        m_accessTokens.insert(token);
        return token;
    }
    bool isRevoked(const QString& refreshToken) const { return m_revoked.contains(refreshToken); }
    // Counts grants that were refused too, but not requests answered by a forced failure, which
    // never reach token().
    int tokenCalls() const { return m_tokenCalls; }
    // Holds forced and unauthorised requests as well. It is the live list, so a test can clear it
    // before the step it wants to watch.
    QList<QUrl>& requests() { return m_requests; }

    QMap<QString, File>& files() { return m_files; }
    // Sorted here because the map is ordered by id, not by name. Two files of the same name appear
    // twice.
    QStringList names() const {
        QStringList out;
        for (const File& f : m_files)
            out << f.name;
        out.sort();
        return out;
    }
    int countStartingWith(const QString& prefix) const {
        int n = 0;
        for (const File& f : m_files)
            n += f.name.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Names need not be unique. With duplicates the first in id order answers, and ids compare as
    // text: "f10" comes before "f2".
    std::optional<QByteArray> contentOf(const QString& name) const {
        for (const File& f : m_files)
            if (f.name == name)
                return f.revisions.last().bytes;
        return std::nullopt;
    }
    // Writes a file directly, as another device would.
    QString put(const QString& name, const QByteArray& bytes) {
        // Always makes a new file, even when the name is taken. It uses three counter steps: on a
        // fresh server the file is "f1", its time takes step 2 and its first revision is "r3".
        File file;
        file.id = QStringLiteral("f%1").arg(++m_counter);
        file.name = name;
        file.createdTime = nextTime();
        file.revisions.append({QStringLiteral("r%1").arg(++m_counter), bytes});
        m_files.insert(file.id, file);
        return file.id;
    }
    // The id must exist, since the map's [] would otherwise add a blank file under it. Earlier
    // revisions stay readable and the creation time does not change.
    QString replaceNow(const QString& id, const QByteArray& bytes) {
        const QString rev = QStringLiteral("r%1").arg(++m_counter);
        m_files[id].revisions.append({rev, bytes});
        return rev;
    }

private:
    // Reads a quoted value from just after its opening quote to the next bare quote; a backslash
    // makes the next character literal. The query name = 'it\'s' read from 8 gives it's. What
    // follows the closing quote is ignored.
    static QString unquote(const QString& text, qsizetype from) {
        QString out;
        for (qsizetype i = from; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                out += text.at(++i);
            else if (c == QLatin1Char('\''))
                break;
            else
                out += c;
        }
        return out;
    }
    // Understands a query that starts with one of these two name tests. Any other query, an empty
    // one included, matches each file, so a new kind of filter has to be added here before a test
    // can rely on it.
    static bool matches(const File& f, const QString& q) {
        const QString eq = QStringLiteral("name = '");
        const QString contains = QStringLiteral("name contains '");
        if (q.startsWith(eq))
            return f.name == unquote(q, eq.size());
        if (q.startsWith(contains))
            return f.name.contains(unquote(q, contains.size()));
        return true;
    }
    // Each call is at least a millisecond later than the one before, so files made within the same
    // real instant still have a clear order.
    QString nextTime() {
        return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + ++m_counter, Qt::UTC)
            .toString(Qt::ISODateWithMs);
    }
    // headRevisionId is the id of the newest revision, so it changes with each replace while the
    // file's id stays.
    static QJsonObject fileJson(const File& f) {
        return QJsonObject{{QStringLiteral("id"), f.id},
                           {QStringLiteral("name"), f.name},
                           {QStringLiteral("headRevisionId"), f.revisions.last().id},
                           {QStringLiteral("createdTime"), f.createdTime}};
    }
    static void json(QHttpServerResponder& w, const QJsonObject& o, int status = 200) {
        w.write(QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json; charset=UTF-8",
                QHttpServerResponder::StatusCode(status));
    }
    static void status(QHttpServerResponder& w, int code, const QByteArray& body = {}) {
        w.write(body, "application/json", QHttpServerResponder::StatusCode(code));
    }
    // HTTP header names ignore case, hence the comparison. A missing header gives an empty value,
    // which ends as a 401 for authorization and as a 400 for content-type.
    static QByteArray header(const QHttpServerRequest& r, const QByteArray& name) {
        for (const auto& [key, value] : r.headers())
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    // The reason in the body is what tells a full storage from other 403 answers.
    QByteArray fullStorage() const {
        return R"({"error":{"errors":[{"reason":"storageQuotaExceeded"}],"code":403}})";
    }

    void answer(const QHttpServerRequest& r, QHttpServerResponder& w) {
        const QString path = r.url().path();
        const QByteArray method = methodName(r);
        // Logged before the forced failures are looked at, so failed attempts and retries can be
        // counted.
        m_requests.append(r.url());
        for (qsizetype i = 0; i < m_forced.size(); ++i) {
            Forced& f = m_forced[i];
            if (path.contains(f.pathContains) && (f.method.isEmpty() || f.method == method)) {
                // Copied before the entry may be removed: f refers into the list and is no longer
                // valid after removeAt.
                const int code = f.status;
                const QByteArray body = f.body;
                if (--f.times <= 0)
                    m_forced.removeAt(i);
                return status(w, code, body);
            }
        }
        // These two paths come before the bearer check, because a client without a valid access
        // token has to be able to reach them.
        if (path == QLatin1String("/token")) {
            return token(r, w);
        }
        if (path == QLatin1String("/revoke")) {
            // Marks any token it is sent, known or not. Access tokens already given out keep
            // working until expireAccessTokens().
            m_revoked.insert(QUrlQuery(QString::fromUtf8(r.body())).queryItemValue(QStringLiteral("token")));
            return status(w, 200);
        }
        const QByteArray auth = header(r, "authorization");
        // "Bearer " is seven characters, hence mid(7). A token counts as valid for as long as it
        // is in the set; no time is checked.
        if (!auth.startsWith("Bearer ") || !m_accessTokens.contains(QString::fromUtf8(auth.mid(7))))
            return status(w, 401, R"({"error":{"code":401}})");
        const QString files = QStringLiteral("/drive/v3/files");
        const QString upload = QStringLiteral("/upload/drive/v3/files");
        if (path == files && method == "GET")
            return list(r, w);
        if (path == upload && method == "POST")
            return create(r, w);
        if (path.startsWith(upload + QLatin1Char('/')) && method == "PATCH")
            return replace(path.mid(upload.size() + 1), r, w);
        // What follows the prefix is split into parts: one part is the file, two ending in
        // "revisions" its history, and three a single revision. The file is looked up first, so an
        // unknown id gives 404 in each case.
        if (path.startsWith(files + QLatin1Char('/'))) {
            const QStringList parts = path.mid(files.size() + 1).split(QLatin1Char('/'));
            if (!m_files.contains(parts.at(0)))
                return status(w, 404, R"({"error":{"code":404}})");
            const File& f = m_files[parts.at(0)];
            // f refers into the map and must not be used after the remove, so this branch returns
            // at once.
            if (method == "DELETE") {
                m_files.remove(parts.at(0));
                return status(w, 204);
            }
            if (parts.size() == 1)
                return w.write(f.revisions.last().bytes, "application/octet-stream");
            if (parts.size() == 2 && parts.at(1) == QLatin1String("revisions")) {
                QJsonArray revs;
                for (const Revision& rev : f.revisions)
                    revs.append(QJsonObject{{QStringLiteral("id"), rev.id}});
                return json(w, QJsonObject{{QStringLiteral("revisions"), revs}});
            }
            // A revision id that is not found falls through to the 404 at the end.
            if (parts.size() == 3)
                for (const Revision& rev : f.revisions)
                    if (rev.id == parts.at(2))
                        return w.write(rev.bytes, "application/octet-stream");
        }
        status(w, 404);
    }

    // Gives the method as the text that Forced::method is compared with; methods not named here
    // all become "OTHER".
    static QByteArray methodName(const QHttpServerRequest& r) {
        switch (r.method()) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        default:
            return "OTHER";
        }
    }

    void list(const QHttpServerRequest& r, QHttpServerResponder& w) {
        const QUrlQuery query(r.url());
        // A listing that does not name the app-data space is refused, so a client that forgets the
        // parameter fails its test.
        if (query.queryItemValue(QStringLiteral("spaces")) != QLatin1String("appDataFolder"))
            return status(w, 400, "spaces");
        // Fully decoded, so that percent-encoded quotes and backslashes reach unquote() as plain
        // characters.
        const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        // Two files a page, so that paging is always exercised.
        const int from = query.queryItemValue(QStringLiteral("pageToken")).toInt();
        QList<File> found;
        for (const File& f : m_files)
            if (matches(f, q))
                found.append(f);
        QJsonArray out;
        // The page token is the index of the next file; without one, toInt() gives 0. Five matches
        // come as 0-1 with token "2", 2-3 with token "4", then 4 with no token. The filter runs
        // anew for each page, so adding or deleting files in between shifts the indexes.
        for (qsizetype i = from; i < found.size() && i < from + 2; ++i)
            out.append(fileJson(found.at(i)));
        QJsonObject answer{{QStringLiteral("files"), out}};
        if (from + 2 < found.size())
            answer.insert(QStringLiteral("nextPageToken"), QString::number(from + 2));
        json(w, answer);
    }

    // Takes a multipart body of two parts, the JSON metadata and then the file's bytes, and stores
    // them as a new file even when the name exists.
    void create(const QHttpServerRequest& r, QHttpServerResponder& w) {
        if (storageFull)
            return status(w, 403, fullStorage());
        const QByteArray type = header(r, "content-type");
        const qsizetype at = type.indexOf("boundary=");
        if (at < 0)
            return status(w, 400, "boundary");
        // The rest of the header is taken as the boundary, so it has to be the last parameter and
        // written without quotes.
        const QByteArray boundary = "--" + type.mid(at + 9);
        const QByteArray body = r.body();
        // A blank line ends a part's headers, and the 4 skips its two line breaks.
        const qsizetype metaStart = body.indexOf("\r\n\r\n") + 4;
        const qsizetype metaEnd = body.indexOf("\r\n" + boundary, metaStart);
        const QJsonObject meta = QJsonDocument::fromJson(body.mid(metaStart, metaEnd - metaStart)).object();
        const qsizetype dataStart = body.indexOf("\r\n\r\n", metaEnd) + 4;
        // Searched from the end, so bytes in the content that look like a delimiter do not cut it
        // short.
        const qsizetype dataEnd = body.lastIndexOf("\r\n" + boundary + "--");
        // The parents must be exactly this one folder; missing metadata reads as an empty list and
        // is refused too.
        if (meta.value(QStringLiteral("parents")).toArray() != QJsonArray{QStringLiteral("appDataFolder")})
            return status(w, 400, "parents");
        const QString id =
            put(meta.value(QStringLiteral("name")).toString(), body.mid(dataStart, dataEnd - dataStart));
        json(w, fileJson(m_files[id]));
    }

    void replace(const QString& id, const QHttpServerRequest& r, QHttpServerResponder& w) {
        if (!m_files.contains(id))
            return status(w, 404);
        if (storageFull)
            return status(w, 403, fullStorage());
        // A copy: the hook may replace itself.
        if (const auto hook = beforeReplace)
            hook(id);
        // Checked again because the hook may have deleted the file. If it wrote a revision
        // instead, this upload lands on top of it and both stay in the history: there is no check
        // of the revision the client last saw.
        if (!m_files.contains(id))
            return status(w, 404);
        const QString rev = replaceNow(id, r.body());
        json(w, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("headRevisionId"), rev}});
    }

    void token(const QHttpServerRequest& r, QHttpServerResponder& w) {
        // Counted before the grant is looked at, so refused calls are included.
        ++m_tokenCalls;
        const QUrlQuery form(QString::fromUtf8(r.body()));
        const QString grant = form.queryItemValue(QStringLiteral("grant_type"));
        QString refresh;
        if (grant == QLatin1String("authorization_code")) {
            const QString code = form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            const QByteArray verifier =
                form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded).toUtf8();
            // The PKCE S256 method: the SHA-256 of the verifier in URL-safe base64 without padding
            // has to equal the challenge given to issueCode().
            const QString challenge = QString::fromLatin1(
                QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            // take() removes the code whether or not the challenge fits, so a code works for one
            // attempt only.
            if (!m_codes.contains(code) || m_codes.take(code) != challenge)
                return status(w, 400, R"({"error":"invalid_grant"})");
            refresh = issueRefreshToken();
        } else if (grant == QLatin1String("refresh_token")) {
            refresh = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
            // Revoked tokens stay in m_refreshTokens, so both sets have to be asked.
            if (!m_refreshTokens.contains(refresh) || m_revoked.contains(refresh))
                return status(w, 400, R"({"error":"invalid_grant"})");
        } else {
            return status(w, 400, R"({"error":"unsupported_grant_type"})");
        }
        const QString access = QStringLiteral("access-%1").arg(++m_counter);
        m_accessTokens.insert(access);
        // The lifetime is only reported to the client; here a token ends when a test calls
        // expireAccessTokens().
        QJsonObject answer{{QStringLiteral("access_token"), access}, {QStringLiteral("expires_in"), 3599}};
        // Only a sign-in gets a refresh token and an id token. A refresh answers with a new access
        // token alone, so the client has to keep the refresh token it has.
        if (grant == QLatin1String("authorization_code")) {
            const QByteArray payload =
                QJsonDocument(QJsonObject{{QStringLiteral("email"), email}})
                    .toJson(QJsonDocument::Compact)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            answer.insert(QStringLiteral("refresh_token"), refresh);
            // Three parts joined by dots, of which only the middle one, the email, is built here.
            // The last part is a fixed word and no real signature, so this suits a client that
            // reads the payload without verifying it.
            answer.insert(QStringLiteral("id_token"),
                          QStringLiteral("eyJhbGciOiJub25lIn0.%1.sig").arg(QString::fromLatin1(payload)));
        }
        json(w, answer);
    }

    HttpListener m_listener;
    QMap<QString, File> m_files;
    QList<Forced> m_forced;
    // Codes not yet used, each with its challenge.
    QHash<QString, QString> m_codes;
    QSet<QString> m_refreshTokens;
    QSet<QString> m_revoked;
    QSet<QString> m_accessTokens;
    QList<QUrl> m_requests;
    // Never reset and shared by ids, tokens and times, so a number is not used twice within one
    // server.
    int m_counter = 0;
    int m_tokenCalls = 0;
};

} // namespace brevalo::test
