#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

namespace brevalo::class_list_detail {

// Throws the failure of a package the reader cannot trust.
[[noreturn]] void failPackage(const char* what);

// A part's XML, token by token. A DTD (its entities could expand), malformed XML, elements
// nested deeper than any part of a workbook and start tags with more attributes than any of its
// elements throw the package's failure: the reader holds every open element, reading an element's
// text steps down into its children one call deeper each, and the reader's time for one start tag
// grows with the square of its attributes.
class PartXml : public QXmlStreamReader {
public:
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxAttributes = 256;

    // Counts every start tag's attributes first, before the reader builds any of them.
    explicit PartXml(const QByteArray& data);

    // The next token; false at the end of the document.
    bool next();
    // The text of the current element, its children's included, read up to its end tag.
    QString elementText();

private:
    int m_depth = 0;
};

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
