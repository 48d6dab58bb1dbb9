/*
 * Compresses and expands gzip data held wholly in memory through zlib, raising FormatFailure when
 * that fails. gzipEncode needs a single deflate call, while gunzip inflates slice by slice through
 * an Inflater, which releases the zlib stream on return or throw. gunzipChecked wraps gunzip: it
 * tests the length and the first two bytes beforehand, then compares the last eight bytes with the
 * result.
 */
#include "formats/sync_state/sync_gzip.h"

#include "base/app_error.h"

#include <zlib.h>

#include <cstring>

namespace brevalo {

namespace {

constexpr int kSlice = 65536;

class Inflater {
public:
    Inflater() {
        std::memset(&m_z, 0, sizeof m_z);
        // Window bits of 15 plus 16 make zlib expect a gzip wrapper, not a zlib one. When this
        // throws, the destructor does not run, as the object was never fully built.
        if (inflateInit2(&m_z, 15 + 16) != Z_OK)
            throw FormatFailure(QStringLiteral("Gzip fet malbé: no s'ha pogut començar a descomprimir"));
    }
    ~Inflater() { inflateEnd(&m_z); }
    z_stream* operator->() { return &m_z; }
    z_stream* get() { return &m_z; }

private:
    z_stream m_z;
};

[[noreturn]] void tooLarge() {
    throw FormatFailure(QStringLiteral("L'estat descomprimit passa de %1 bytes").arg(kMaxSyncStateBytes));
}

QString zlibText(z_stream* z, int code) {
    // zlib leaves msg null for some codes, so the general text of the code stands in.
    if (z->msg)
        return QString::fromUtf8(z->msg);
    return QString::fromUtf8(zError(code));
}

} // namespace

QByteArray gzipEncode(const QByteArray& bytes) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw FormatFailure(QStringLiteral("No s'ha pogut comprimir l'estat"));
    QByteArray out;
    // deflateBound gives the worst-case size, so one Z_FINISH call has room to end the stream; the
    // spare bytes are cut off once total_out is known.
    out.resize(qsizetype(deflateBound(&z, uLong(bytes.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto written = qsizetype(z.total_out);
    // Released before rc is judged, so the throw below leaks nothing.
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw FormatFailure(QStringLiteral("No s'ha pogut comprimir l'estat"));
    out.resize(written);
    return out;
}

QByteArray gunzip(const QByteArray& bytes) {
    Inflater z;
    QByteArray out;
    char chunk[kSlice];
    qsizetype offset = 0;
    bool ended = false;
    // Empty input skips the loop and is reported as ending too early.
    while (!ended && offset < bytes.size()) {
        const qsizetype slice = std::min<qsizetype>(kSlice, bytes.size() - offset);
        z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + offset));
        z->avail_in = uInt(slice);
        offset += slice;
        do {
            z->next_out = reinterpret_cast<Bytef*>(chunk);
            z->avail_out = kSlice;
            const int rc = inflate(z.get(), Z_NO_FLUSH);
            if (rc == Z_DATA_ERROR) {
                const QString text = zlibText(z.get(), rc);
                // zlib checks the trailer itself; its verdict is ours.
                if (text == QLatin1String("incorrect data check") ||
                    text == QLatin1String("incorrect length check"))
                    throw FormatFailure(QStringLiteral("El CRC del gzip no quadra"));
                throw FormatFailure(QStringLiteral("Dades gzip no vàlides: ") + text);
            }
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw FormatFailure(QStringLiteral("Gzip fet malbé: ") + zlibText(z.get(), rc));
            const qsizetype produced = kSlice - qsizetype(z->avail_out);
            // Checked before appending, so out never passes the cap: 3200 full chunks make exactly
            // 209715200 bytes and pass, one byte more throws.
            if (out.size() + produced > kMaxSyncStateBytes)
                tooLarge();
            out.append(chunk, produced);
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Not an error here: the last chunk was filled exactly as the slice ran out, so the
            // next slice is needed.
            if (rc == Z_BUF_ERROR && produced == 0)
                break;
        } while (z->avail_out == 0 || z->avail_in > 0);
    }
    if (!ended)
        throw FormatFailure(QStringLiteral("Gzip fet malbé: les dades s'acaben abans d'hora"));
    return out;
}

QByteArray gunzipChecked(const QByteArray& bytes) {
    // A 10-byte header and an 8-byte trailer make 18 the least size, which also keeps the byte
    // reads and the tail in range.
    if (bytes.size() < 18 || quint8(bytes[0]) != 0x1F || quint8(bytes[1]) != 0x8B)
        throw FormatFailure(QStringLiteral("No és un fitxer gzip"));
    QByteArray out = gunzip(bytes);
    const auto* tail = reinterpret_cast<const quint8*>(bytes.constData() + bytes.size() - 8);
    const auto le32 = [](const quint8* p) {
        // Low byte first: 78 56 34 12 gives 0x12345678.
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    };
    const quint32 crc = quint32(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())));
    if (le32(tail) != crc || qint32(le32(tail + 4)) != qint32(quint32(out.size())))
        throw FormatFailure(QStringLiteral("El CRC del gzip no quadra"));
    return out;
}

} // namespace brevalo
