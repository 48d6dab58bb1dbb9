#pragma once

// The gzip layer of the remote sync state: deflate level 6, window 15, memory level 8, and a
// size-limited inflate so that a damaged or hostile file cannot exhaust memory.

#include <QByteArray>

namespace brevalo {

inline constexpr qint64 kMaxSyncStateBytes = 209715200; // 200 MiB inflated

QByteArray gzipEncode(const QByteArray& bytes);
// Streams the input in 64 KiB slices; fails with a FormatFailure past kMaxSyncStateBytes.
QByteArray gunzip(const QByteArray& bytes);
// gunzip plus the gzip magic and trailer (CRC-32 and length) checks; failures are FormatFailures.
QByteArray gunzipChecked(const QByteArray& bytes);

} // namespace brevalo
