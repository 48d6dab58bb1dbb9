/*
 * Reads the parts of a zipped workbook from memory and their XML under fixed bounds. XlsxParts
 * checks the declared sizes and indexes the entries by normalised name when it is built; read then
 * inflates one part at a time and charges it to a shared budget. relations reads a part's
 * relationship file through PartXml and turns each target into a part name that read accepts.
 * Failures go through failPackage, which throws, so zip handles have to be released before it is
 * called.
 */
#include "formats/class_list/xlsx_parts.h"

#include "base/app_error.h"

#include <QUrl>

#include <algorithm>

namespace brevalo::class_list_detail {

void failPackage(const char* what) {
    throw FormatFailure(QString::fromLatin1(what));
}

namespace {

// The most attributes of one start tag in `xml`: its `=` outside quoted values. Comments, CDATA,
// processing instructions, declarations and end tags are stepped over whole.
int mostAttributes(const QByteArray& xml) {
    // A construct that is never closed skips to the end of the data, which ends the scan.
    const auto skipPast = [&](qsizetype from, const char* end) {
        const qsizetype at = xml.indexOf(end, from);
        return at < 0 ? xml.size() : at + qsizetype(qstrlen(end));
    };
    int most = 0;
    qsizetype i = xml.indexOf('<');
    while (i >= 0 && i < xml.size()) {
        // Comments and CDATA must be tested before the general "<!" case, which would stop at the
        // first ">" inside them.
        const QByteArrayView rest = QByteArrayView(xml).sliced(i);
        if (rest.startsWith("<!--"))
            i = skipPast(i + 4, "-->");
        else if (rest.startsWith("<![CDATA["))
            i = skipPast(i + 9, "]]>");
        else if (rest.startsWith("<?"))
            i = skipPast(i + 2, "?>");
        else if (rest.startsWith("<!") || rest.startsWith("</"))
            i = skipPast(i + 2, ">");
        else {
            // Tracking the quotes keeps "=" and ">" inside a value from counting: <c r="A1"
            // t="x=y>"> has 2 attributes, not 3.
            int attributes = 0;
            char quote = 0;
            for (++i; i < xml.size(); ++i) {
                const char c = xml.at(i);
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '=')
                    ++attributes;
                else if (c == '>' || c == '<')
                    break;
            }
            most = std::max(most, attributes);
        }
        // When the tag broke off at another "<", the search starts on that same character, so the
        // tag beginning there is counted too.
        i = xml.indexOf('<', i);
    }
    return most;
}

} // namespace

PartXml::PartXml(const QByteArray& data) : QXmlStreamReader(data) {
    if (mostAttributes(data) > kMaxAttributes)
        failPackage("too many attributes");
}

// Callers should advance with this and not with readNext, which would pass by the checks and leave
// m_depth wrong.
bool PartXml::next() {
    const TokenType token = readNext();
    if (token == DTD || token == EntityReference)
        failPackage("document type declaration");
    if (hasError())
        failPackage("malformed xml");
    // Depth falls again at each end tag, so siblings do not add up: 256 open elements pass and the
    // 257th throws.
    if (token == StartElement && ++m_depth > kMaxDepth)
        failPackage("elements nested too deep");
    if (token == EndElement)
        --m_depth;
    return token != EndDocument;
}

// Call it on a start tag, which is the 1 that depth begins with. For <si><t>Anna</t></si> read
// from si, depth goes 1, 2, 1, 0, and the reader is left on </si>.
QString PartXml::elementText() {
    QString out;
    for (int depth = 1; depth > 0 && next();) {
        if (isCharacters())
            out += text();
        else if (isStartElement())
            ++depth;
        else if (isEndElement())
            --depth;
    }
    return out;
}

namespace {

// The index and the lookups both go through this form, which is what makes part names ignore case
// and a leading slash.
QString partKey(QString name) {
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name.toLower();
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; the package's own are in "_rels/.rels".
QString relationsPart(const QString& partName) {
    const QString key = partKey(partName);
    // Without a slash this is -1, so the folder is empty and the whole key is the file name; an
    // empty part name thus gives "_rels/.rels".
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    return key.left(slash + 1) + QStringLiteral("_rels/") + key.mid(slash + 1) + QStringLiteral(".rels");
}

} // namespace

XlsxParts::XlsxParts(const QByteArray& bytes, qint64 inflatedLimit)
    : m_bytes(bytes), m_budget(inflatedLimit) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        failPackage("zip source");
    }
    m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!m_archive) {
        // A successful open takes over the source; after a failed one it still has to be freed
        // here.
        zip_source_free(source);
        failPackage("not a zip archive");
    }
    // What the directory declares is checked before anything is inflated.
    qint64 declared = 0;
    const zip_int64_t entries = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        if (st.valid & ZIP_STAT_SIZE) {
            // Each size is capped at one over the limit, so a huge claim cannot overflow the sum
            // yet still fails the test: with a limit of 100, a claim of 2^63 counts as 101.
            declared += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(inflatedLimit) + 1));
            if (declared > inflatedLimit) {
                // The destructor does not run when the constructor throws, so the archive is
                // released by hand.
                zip_discard(m_archive);
                m_archive = nullptr;
                failPackage("workbook too large when inflated");
            }
        }
        // Of entries whose names differ only in case or a leading slash, the last one is kept.
        m_index.insert(partKey(QString::fromUtf8(st.name)), zip_uint64_t(i));
    }
}

XlsxParts::~XlsxParts() {
    // The archive is only read, so it is discarded instead of closed, and nothing is written back.
    if (m_archive)
        zip_discard(m_archive);
}

QByteArray XlsxParts::read(const QString& partName) {
    const auto found = m_index.constFind(partKey(partName));
    if (found == m_index.cend())
        return {};
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive, *found, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        failPackage("zip entry");
    // The budget is what earlier reads have left, and reading a part again is charged again: with
    // a limit of 100, a part of 60 bytes can be read once, and a second read throws.
    if (qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(m_budget) + 1)) > m_budget)
        failPackage("workbook too large when inflated");
    zip_file_t* file = zip_fopen_index(m_archive, *found, 0);
    if (!file)
        failPackage("zip entry");
    const qint64 declared = qint64(st.size);
    // The bytes may start uninitialised because the array is returned only once all of them have
    // been filled.
    QByteArray data(declared, Qt::Uninitialized);
    qint64 got = 0;
    // One zip_fread may give fewer bytes than asked for, so it is repeated until the declared size
    // is reached, the data ends or an error comes.
    while (got < declared) {
        const zip_int64_t n = zip_fread(file, data.data() + got, zip_uint64_t(declared - got));
        if (n <= 0)
            break;
        got += n;
    }
    // The entry must end where its directory says: one more byte, or a short read, is a lie
    // about its size; the checksum is compared once the end is reached.
    char extra = 0;
    const zip_int64_t beyond = got == declared ? zip_fread(file, &extra, 1) : -1;
    // Closed before the check, so the entry is released on the failing path as well.
    zip_fclose(file);
    if (got != declared || beyond != 0)
        failPackage("zip entry size");
    m_budget -= declared;
    return data;
}

QList<XlsxRelation> XlsxParts::relations(const QString& partName) {
    QList<XlsxRelation> out;
    const QByteArray xml = read(relationsPart(partName));
    // A part without relationships usually has no such file, which is no failure: the list is just
    // empty.
    if (xml.isEmpty())
        return out;
    PartXml reader(xml);
    while (reader.next()) {
        if (!reader.isStartElement() || reader.name() != QLatin1StringView("Relationship"))
            continue;
        // An external target points outside the package, so it cannot be resolved to a part name.
        const QXmlStreamAttributes a = reader.attributes();
        if (a.value(QLatin1StringView("TargetMode"))
                .compare(QLatin1StringView("External"), Qt::CaseInsensitive) == 0)
            continue;
        out.append({a.value(QLatin1StringView("Id")).toString(),
                    a.value(QLatin1StringView("Type")).toString(),
                    resolveTarget(partName, a.value(QLatin1StringView("Target")).toString())});
    }
    return out;
}

QString XlsxParts::resolveTarget(const QString& sourcePart, const QString& target) {
    // Decoded before splitting, so percent-encoded separators and dots are treated like plain
    // ones.
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    QStringList segments;
    if (!decoded.startsWith(QLatin1Char('/'))) {
        // A relative target starts from the folder of the source part: "../media/x.png" in
        // "xl/worksheets/sheet1.xml" starts with xl, worksheets, drops the second and gives
        // "xl/media/x.png".
        const QString key = partKey(sourcePart);
        segments = key.left(std::max<qsizetype>(0, key.lastIndexOf(QLatin1Char('/'))))
                       .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    for (const QString& s : decoded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A ".." with nothing left to drop is ignored, so the result never climbs above the
        // package root.
        if (s == QLatin1StringView(".."))
            segments.isEmpty() ? void() : segments.removeLast();
        else if (s != QLatin1StringView("."))
            segments.append(s);
    }
    return segments.join(QLatin1Char('/'));
}

} // namespace brevalo::class_list_detail
