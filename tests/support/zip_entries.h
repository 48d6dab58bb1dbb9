#pragma once

// Reads a zip archive back with libzip, its consistency checks on: a reader that shares no code
// with the archives the app writes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>

namespace brevalo::test {

struct ZipEntryRead {
    QString name;
    QByteArray bytes;
    zip_uint16_t method = 0;
    time_t mtime = 0;
};

// Every entry in order; libzip checks each one's CRC-32 as it reads it.
inline QList<ZipEntryRead> readZipEntries(const QByteArray& bytes) {
    QList<ZipEntryRead> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!archive)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        EXPECT_EQ(zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_UTF_8, &st), 0);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        EXPECT_NE(file, nullptr);
        QByteArray content(qsizetype(st.size), '\0');
        if (file) {
            EXPECT_EQ(zip_fread(file, content.data(), st.size), zip_int64_t(st.size));
            EXPECT_EQ(zip_fclose(file), 0);
        }
        out.append({QString::fromUtf8(st.name), content, st.comp_method, st.mtime});
    }
    zip_close(archive);
    return out;
}

} // namespace brevalo::test
