/*
 * Writes an export table as semicolon-separated text for spreadsheets. Each cell passes through
 * csvCell, which settles its text, and then through field, which quotes it for the file.
 */
#include "formats/export/group_csv.h"

namespace brevalo {

namespace {

bool looksLikeFormula(const QString& text) {
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString field(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b". The other
    // order would double the outer pair too.
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString csvCell(const std::optional<ExportCell>& cell) {
    if (!cell)
        return {};
    // Numbers skip the formula check, so -2 stays a number while the text "-2" becomes '-2.
    if (const auto* number = std::get_if<NumberCell>(&*cell))
        return number->toString();
    const QString& text = std::get<TextCell>(*cell).text;
    return looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

QString csvEncode(const QList<QStringList>& rows) {
    static const QString kLineEnd = QStringLiteral("\r\n");
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& text : row)
            fields << field(text);
        lines << fields.join(QLatin1Char(';'));
    }
    // join only separates, so the last line needs its own ending; no rows give a single line end.
    return lines.join(kLineEnd) + kLineEnd;
}

QByteArray encodeCsvTable(const ExportTable& table) {
    QList<QStringList> rows;
    rows.reserve(table.rows.size());
    for (const ExportRow& row : table.rows) {
        QStringList texts;
        texts.reserve(row.size());
        for (const auto& cell : row)
            texts << csvCell(cell);
        rows << texts;
    }
    // The mark lets Excel recognise the text as UTF-8.
    return QByteArray("\xEF\xBB\xBF") + csvEncode(rows).toUtf8();
}

} // namespace brevalo
