#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <zip.h>

namespace brevalo::class_list_detail {

// Throws the failure of a package the reader cannot trust.
[[noreturn]] void failPackage(const char* what);

// One relationship of a package part; `target` is already a part name ("xl/worksheets/sheet1.xml").
struct XlsxRelation {
    QString id;
    QString type;
    QString target;
};

// The parts of an xlsx package, read from memory with a bound on all inflated bytes together.
// Throws FormatFailure on a broken zip, an entry whose data disagrees with its declared size or
// checksum, and on passing the bound.
class XlsxParts {
public:
    XlsxParts(const QByteArray& bytes, qint64 inflatedLimit);
    ~XlsxParts();
    XlsxParts(const XlsxParts&) = delete;
    XlsxParts& operator=(const XlsxParts&) = delete;

    // The part's bytes; empty when the package has no such part. Part names ignore case and a
    // leading "/".
    QByteArray read(const QString& partName);
    // The relationships of `partName` ("" for the package's own), external ones left out.
    QList<XlsxRelation> relations(const QString& partName);

    // A relationship target resolved against the part that holds it: absolute ("/xl/...") or
    // relative ("worksheets/sheet1.xml", "../media/x.png").
    static QString resolveTarget(const QString& sourcePart, const QString& target);

private:
    QByteArray m_bytes;
    zip_t* m_archive = nullptr;
    QHash<QString, zip_uint64_t> m_index;
    qint64 m_budget;
};

} // namespace brevalo::class_list_detail
