#pragma once

// The remote sync state: one gzip JSON document that holds every synchronised row of all devices,
// the deletions still to travel, and the metadata of the student photos.

#include "base/app_error.h"
#include "formats/bounded_json.h"
#include "formats/sync_state/sync_gzip.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace brevalo {

// Row maps keep their key order: it is the order the state file is written in.
using SyncJson = nlohmann::ordered_json;

inline constexpr int kSyncFormatVersion = 1;
inline constexpr int kSyncSchemaVersion = 5;
inline constexpr const char* kSyncFormatName = "notara-tavik-sync";
// The state as values, keys counted: a row's field times stand five deep, so eight levels leave
// room. A value of ours takes more than six bytes of text, so every state written within its bytes
// reads; a text of bare tiny values stops at a sixth of them.
inline constexpr JsonBounds kSyncStateJsonBounds{8, kMaxSyncStateBytes / 6};
// The longest key: the keys of ours are names of tables and fields, and uids.
inline constexpr std::size_t kMaxSyncKeyBytes = 1024;
// What the rows, tombstones and photos read may take in memory, as the reader counts it: what a
// state of ordinary rows takes at nine tenths of its byte cap, far below what bare tiny rows of
// that size would. The writer counts the same before it uploads.
inline constexpr qint64 kMaxSyncKeptBytes = 640LL * 1024 * 1024;

struct SyncTombstoneEntry {
    QString table;
    QString key;
    qint64 deletedAt = 0;
    bool operator==(const SyncTombstoneEntry&) const = default;
};

struct SyncPhotoMeta {
    QString hash;
    qint64 updatedAt = 0;
    QString device;
    std::optional<qint64> rowUpdatedAt;
    bool operator==(const SyncPhotoMeta&) const = default;
};

using SyncTableRows = std::vector<std::pair<QString, std::vector<SyncJson>>>;
using SyncPhotoEntries = std::vector<std::pair<QString, SyncPhotoMeta>>;

enum class SyncStateError { corrupt, erased, newerVersion };
QString syncStateErrorName(SyncStateError error);

class SyncStateException : public Failure {
public:
    SyncStateException(SyncStateError error, QString message);
    SyncStateError error() const { return m_error; }
    QString typeName() const override { return QStringLiteral("SyncStateException"); }
    // "SyncStateException(<kind>: <message>)"
    QString toString() const;

private:
    SyncStateError m_error;
};

struct SyncState {
    int formatVersion = kSyncFormatVersion;
    int schemaVersion = kSyncSchemaVersion;
    QString deviceId;
    qint64 createdAt = 0;
    SyncTableRows tables;
    std::vector<SyncTombstoneEntry> tombstones;
    SyncPhotoEntries photos;

    SyncJson toJson() const;
    // Throws an AppError, saying why, for a state that no device would read back: past the byte
    // cap, or rows that would take more than maxKeptBytes as the reader counts them.
    QByteArray encode(qint64 maxKeptBytes = kMaxSyncKeptBytes) const;
    // Throws SyncStateException only.
    static SyncState decode(const QByteArray& bytes, std::optional<int> maxSchemaVersion = std::nullopt,
                            qint64 maxKeptBytes = kMaxSyncKeptBytes);
    static SyncState fromJson(const SyncJson& value, std::optional<int> maxSchemaVersion = std::nullopt);
    // The same, taking the rows over from the value.
    static SyncState fromJson(SyncJson&& value, std::optional<int> maxSchemaVersion = std::nullopt);

    const std::vector<SyncJson>* rowsOf(const QString& table) const;
    const SyncPhotoMeta* photoOf(const QString& uid) const;
    bool sameDataAs(const SyncState& other) const;
};

QByteArray gzipJson(const SyncJson& value);
QByteArray encodeErasedMarker(qint64 timeMs, const QString& deviceId);
bool isErasedMarker(const QByteArray& bytes);

// The JSON text of a value with every object's keys sorted, at every depth.
std::string canonicalJson(const SyncJson& value);
// Objects compared key by key whatever their order; other values by equality.
bool sameJson(const SyncJson& a, const SyncJson& b);

// A failure's text form, as the corrupt-state messages carry it.
QString failureText(const std::exception& e);

} // namespace brevalo
