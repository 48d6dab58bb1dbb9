#pragma once

// The small Markdown subset of the legal texts shipped with the program: headings, paragraphs,
// flat bulleted lists, quotes and tables, with inline code, bold and links. Internal notes in
// HTML comments are dropped before parsing. Never fails: every line ends up in a block or is
// skipped.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace brevalo {

struct LegalHeading {
    int level = 1; // the number of "#"
    QString text;
    bool operator==(const LegalHeading&) const = default;
};
struct LegalParagraph {
    QString text;
    bool operator==(const LegalParagraph&) const = default;
};
struct LegalList {
    QStringList items;
    bool operator==(const LegalList&) const = default;
};
struct LegalQuote {
    QString text;
    bool operator==(const LegalQuote&) const = default;
};
struct LegalTable {
    QStringList header;
    QList<QStringList> rows;
    bool operator==(const LegalTable&) const = default;
};

using LegalBlock = std::variant<LegalHeading, LegalParagraph, LegalList, LegalQuote, LegalTable>;

// One run of inline text: at most one of bold, code or link.
struct LegalSpan {
    QString text;
    bool bold = false;
    bool code = false;
    std::optional<QString> link;
    bool operator==(const LegalSpan&) const = default;
};

// "\r\n" made "\n"; every "<!-- … -->" removed with one line break after it.
QString withoutInternalNotes(const QString& text);
QList<LegalBlock> parseLegalText(const QString& text);
// Every "{adreça-suport}" made `address`; with no address, the sentence that holds it (within its
// line, up to its closing stop) is left out, and a line left empty with it.
QString withSupportAddress(const QString& text, const QString& address);
QList<LegalSpan> parseLegalInline(const QString& text);

} // namespace brevalo
