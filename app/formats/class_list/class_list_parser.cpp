/*
 * Turns rows of cells into a list of distinct students by working out which columns hold names.
 * parseRows cleans the cells, looks for a header row by scoring its words, and passes the rows to
 * pairsFromHeader, or to pairsWithoutHeader when no header is found. nameColumns supplies the
 * evidence from cell content where headings are missing or incomplete. Both routes fill a Pairs
 * collector, whose raw name pairs parseRows then normalises, counting the rejected and repeated
 * ones. The word tables are function statics, built once on first use and only read afterwards, so
 * worker threads can share them.
 */
#include "formats/class_list/class_list_parser.h"

#include "base/text.h"
#include "formats/class_list/parse_guard.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace brevalo::class_list_detail {

namespace {

using Rows = QList<QStringList>;

QSet<QString> wordSet(std::initializer_list<const char*> words) {
    QSet<QString> out;
    for (const char* w : words)
        out.insert(QString::fromUtf8(w));
    return out;
}

// Keys must be written the way headerWords leaves a heading: lower case, no accents or
// punctuation, single spaces, no dropped words. A key in any other form would never be found.
const QHash<QString, HeaderRole>& headerVocabulary() {
    static const QHash<QString, HeaderRole> vocabulary = [] {
        QHash<QString, HeaderRole> v;
        const auto add = [&](HeaderRole role, std::initializer_list<const char*> keys) {
            for (const char* k : keys)
                v.insert(QString::fromUtf8(k), role);
        };
        add(HeaderRole::first,
            {"nom", "nombre", "name", "first name", "firstname", "given name", "nom de pila"});
        add(HeaderRole::last, {"cognoms", "cognom", "apellidos", "apellido", "surname", "surnames",
                               "last name", "lastname", "family name"});
        add(HeaderRole::last1, {"primer cognom", "cognom 1", "cognom1", "1r cognom", "1er cognom",
                                "apellido 1", "apellido1", "primer apellido", "1er apellido", "1r apellido"});
        add(HeaderRole::last2, {"segon cognom", "cognom 2", "cognom2", "2n cognom", "apellido 2", "apellido2",
                                "segundo apellido", "2o apellido", "2n apellido"});
        add(HeaderRole::full,
            {"nom i cognoms", "nom i cognom", "nom cognoms", "nom complet", "nom de l alumne", "alumne",
             "alumna", "alumnes", "alumno", "alumnos", "estudiant", "estudiante", "nombre y apellidos",
             "nombre apellidos", "nombre completo", "nombre del alumno", "student", "student name",
             "full name"});
        add(HeaderRole::fullLastFirst,
            {"cognoms i nom", "cognoms nom", "cognom i nom", "apellidos y nombre", "apellidos nombre"});
        return v;
    }();
    return vocabulary;
}

// These are the endings left over when punctuation is split: "alumne/a" becomes "alumne a", and
// dropping the "a" leaves a key the vocabulary knows.
const QSet<QString>& droppedWords() {
    static const QSet<QString> s = wordSet({"a", "o", "s", "as", "os", "es"});
    return s;
}

// One of these words vetoes a fuzzy match, so "nom del pare" is not taken for the student's name.
// Exact vocabulary entries are looked up earlier and are not affected.
const QSet<QString>& noNameHeaderWords() {
    static const QSet<QString> s =
        wordSet({"pare",     "mare",        "pares",     "padre",      "madre",     "padres",     "tutor",
                 "tutora",   "tutors",      "tutores",   "familia",    "familiar",  "parent",     "parents",
                 "guardian", "responsable", "professor", "professora", "profesor",  "profesora",  "teacher",
                 "docent",   "centre",      "centro",    "escola",     "school",    "curs",       "curso",
                 "grup",     "grupo",       "classe",    "clase",      "class",     "usuari",     "usuario",
                 "user",     "email",       "correu",    "correo",     "mail",      "id",         "dni",
                 "nif",      "nie",         "telefon",   "telefono",   "phone",     "adreca",     "direccion",
                 "address",  "data",        "fecha",     "date",       "naixement", "nacimiento", "birth",
                 "codi",     "codigo",      "code",      "numero",     "num",       "number",     "nota",
                 "notes"});
    return s;
}

const QSet<QString>& studentWords() {
    static const QSet<QString> s =
        wordSet({"alumne", "alumna", "alumnes", "alumnat", "alumno", "alumnos", "alumnado", "estudiant",
                 "estudiants", "estudiante", "estudiantes", "student", "students", "pupil"});
    return s;
}

const QSet<QString>& givenNameWords() {
    static const QSet<QString> s = wordSet({"nom", "noms", "nombre", "nombres", "name", "names"});
    return s;
}

// In "last name" the word "name" belongs to the surname; a preceding word from this set stops it
// from counting as a given name.
const QSet<QString>& lastNamePrefixWords() {
    static const QSet<QString> s = wordSet({"last", "family", "sur"});
    return s;
}

// These markers and those for the second surname are consulted only once a surname word has been
// found, so a bare "1" gives a heading no role.
const QSet<QString>& firstSurnameMarkers() {
    static const QSet<QString> s = wordSet({"1", "1r", "1er", "1o", "primer", "primero"});
    return s;
}

const QSet<QString>& secondSurnameMarkers() {
    static const QSet<QString> s = wordSet({"2", "2n", "2o", "segon", "segundo", "second"});
    return s;
}

const QSet<QString>& givenNameMarkers() {
    static const QSet<QString> s = wordSet({"first", "given", "pila"});
    return s;
}

bool anyIn(const QStringList& words, const QSet<QString>& set) {
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return set.contains(w); });
}

// Splits a heading into comparable words: "cognom(s)" becomes "cognom" and "s", and the "s" is
// dropped. A cell with only punctuation gives an empty list.
QStringList headerWords(const QString& cell) {
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    QString folded = foldText(cell);
    folded.replace(other, QStringLiteral(" "));
    QStringList words;
    for (const QString& w : folded.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!droppedWords().contains(w))
            words.append(w);
    }
    return words;
}

// Finds a role for headings that are not in the vocabulary. Seven words or more are taken as a
// sentence rather than a heading.
std::optional<HeaderRole> fuzzyHeaderRole(const QStringList& words) {
    if (words.size() >= 7 || anyIn(words, noNameHeaderWords()))
        return std::nullopt;
    // Positions of the first surname word and the first given-name word, -1 while not found; their
    // order later decides which way round a full name is written.
    qsizetype firstLastWord = -1;
    qsizetype firstGivenWord = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        // "last" and "family" count as surname words only when a word like "name" follows, as they
        // can mean other things alone.
        const bool nextIsGiven = i + 1 < words.size() && givenNameWords().contains(words[i + 1]);
        const bool lastWord = w.startsWith(QLatin1String("cognom")) ||
                              w.startsWith(QLatin1String("apellido")) || w == QLatin1String("surname") ||
                              w == QLatin1String("surnames") ||
                              ((w == QLatin1String("last") || w == QLatin1String("family")) && nextIsGiven);
        const bool givenWord =
            givenNameWords().contains(w) && (i == 0 || !lastNamePrefixWords().contains(words[i - 1]));
        if (lastWord && firstLastWord < 0)
            firstLastWord = i;
        if (givenWord && firstGivenWord < 0)
            firstGivenWord = i;
    }
    if (firstLastWord >= 0 && firstGivenWord >= 0)
        return firstLastWord < firstGivenWord ? HeaderRole::fullLastFirst : HeaderRole::full;
    if (firstLastWord >= 0) {
        // "1r cognom alumne" gets last1 through its "1r"; without a marker the column is taken to
        // hold all surnames.
        if (anyIn(words, firstSurnameMarkers()))
            return HeaderRole::last1;
        if (anyIn(words, secondSurnameMarkers()))
            return HeaderRole::last2;
        return HeaderRole::last;
    }
    // A given-name word alone is ambiguous, so it needs a marker such as "pila". "nom alumne" has
    // none and falls through to the student words, which make it a full name.
    if (firstGivenWord >= 0 && anyIn(words, givenNameMarkers()))
        return HeaderRole::first;
    if (anyIn(words, studentWords()))
        return HeaderRole::full;
    return std::nullopt;
}

// Accepts the -1 that stands for a missing column, and rows shorter than the header; both read as
// an empty cell.
QString cellAt(const QStringList& row, int column) {
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}

// An exact vocabulary match weighs twice a fuzzy one, so "nom" beside "cognoms" scores 4. Cells
// that match nothing cost nothing, which lets a header include unrelated columns.
int headerScore(const QStringList& row) {
    int score = 0;
    for (const QString& cell : row) {
        if (cell.isEmpty())
            continue;
        if (const auto m = headerMatch(cell))
            score += m->exact ? 2 : 1;
    }
    return score;
}

// Stricter than headerScore: one non-empty cell that is no name heading makes the answer false,
// and so does a blank row. Callers discard the rows it accepts, so a doubtful row must count as
// data.
bool isHeaderRow(const QStringList& row) {
    bool any = false;
    for (const QString& cell : row) {
        if (cell.isEmpty())
            continue;
        if (!headerMatch(cell))
            return false;
        any = true;
    }
    return any;
}

int nonEmptyCount(const QStringList& row) {
    return int(std::count_if(row.begin(), row.end(), [](const QString& c) { return !c.isEmpty(); }));
}

QString firstNonEmpty(const QStringList& row) {
    for (const QString& c : row) {
        if (!c.isEmpty())
            return c;
    }
    return {};
}

// Counts filled cells among the given columns only, whatever they contain; two are enough to look
// like a given name and a surname.
bool hasTwoNames(const QStringList& row, const QList<int>& columns) {
    int filled = 0;
    for (int c : columns) {
        if (!cellAt(row, c).isEmpty())
            ++filled;
    }
    return filled >= 2;
}

int countTwoNames(const Rows& rows, qsizetype from, const QList<int>& columns) {
    int n = 0;
    for (qsizetype i = from; i < rows.size(); ++i) {
        if (hasTwoNames(rows[i], columns))
            ++n;
    }
    return n;
}

// A one-cell row such as "Llista d'alumnes de 2n B" above an unlabelled list of two name columns.
bool isSheetTitle(const Rows& rows, qsizetype index) {
    const QStringList& row = rows[index];
    if (nonEmptyCount(row) != 1)
        return false;
    const QStringList words = headerWords(firstNonEmpty(row));
    const bool nameWord = std::any_of(words.begin(), words.end(), [](const QString& w) {
        return givenNameWords().contains(w) || w.startsWith(QLatin1String("cognom")) ||
               w.startsWith(QLatin1String("apellido")) || w.startsWith(QLatin1String("surname"));
    });
    // A title mentions students but no name part. "nom alumne" is a column heading, so its name
    // word rules it out here.
    if (!anyIn(words, studentWords()) || nameWord)
        return false;
    Rows following;
    // Looks at no more than 15 rows below and leaves out header rows, which would distort the
    // count of name columns.
    for (qsizetype i = index + 1; i < rows.size() && i <= index + 15; ++i) {
        if (!isHeaderRow(rows[i]))
            following.append(rows[i]);
    }
    const QList<int> columns = nameColumns(following);
    // More than half of those rows must have two names: of 10 rows, 5 are too few and 6 are
    // enough.
    return columns.size() >= 2 && countTwoNames(following, 0, columns) * 2 > following.size();
}

// Up to three one-cell rows (a class name, a date line) above a list of two or more name columns.
int leadingTitleRows(const Rows& rows, const QList<int>& columns) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (hasTwoNames(rows[i], columns)) {
            first = i;
            break;
        }
    }
    // Zero means the list starts at once, and -1 that no row has two names. Beyond three rows the
    // lines above are kept as data.
    if (first <= 0 || first > 3)
        return 0;
    for (qsizetype i = 0; i < first; ++i) {
        if (nonEmptyCount(rows[i]) != 1)
            return 0;
    }
    // The majority is measured from the first two-name row on, so the titles themselves do not
    // count against the list.
    return countTwoNames(rows, first, columns) * 2 > rows.size() - first ? int(first) : 0;
}

QString joinNonEmpty(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts) {
        if (!p.isEmpty())
            kept.append(p);
    }
    return kept.join(QLatin1Char(' '));
}

// Collects the (first, last) pairs and what the full-name rows said about the layout.
struct Pairs {
    QList<std::pair<QString, QString>> pairs;
    // One entry for each non-empty text given to addFull; parseRows uses them to replace the
    // layout the case answered.
    QList<NameLayout> recorded;
    // Tells the caller that the border between given name and surnames was assumed and not read
    // from the data.
    bool splitGuessed = false;

    void add(const QString& first, const QString& last) { pairs.append({first, last}); }

    void addFull(const QString& text, bool lastFirst = false) {
        if (text.isEmpty())
            return;
        const auto [first, last] = splitFullName(text, lastFirst);
        add(first, last);
        const bool comma = text.contains(QLatin1Char(','));
        // A comma or a surnames-first column settles the order for this row; otherwise the given
        // name is taken to come first.
        recorded.append(comma || lastFirst ? NameLayout::lastFirst : NameLayout::firstLast);
        // Two words split in only one place, but three can split after the first or the second, so
        // without a comma the result is a guess.
        if (!comma && text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > 2)
            splitGuessed = true;
    }
};

QString removeListMarker(const QString& cell) {
    // Built once: the bulk-add sheet parses on every keystroke.
    static const QRegularExpression marker(
        QStringLiteral("^(?:[0-9]{1,3}\\s*[.)](?:\\s*-)?|[-•*·–—▪◦])\\s+(?=\\p{L})"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Space and a letter must follow the marker: "12. Anna" becomes "Anna", while "1.5" and "- 5"
    // stay whole. A match therefore never empties a cell.
    const auto m = marker.match(cell);
    return m.hasMatch() ? cell.mid(m.capturedEnd()) : cell;
}

// Pairs from the rows under a recognised header; answers the layout of the case.
NameLayout pairsFromHeader(const Rows& rows, qsizetype header, Pairs& out) {
    QHash<HeaderRole, int> roleColumn;
    const QStringList& head = rows[header];
    for (int c = 0; c < head.size(); ++c) {
        // If two headings have the same role, the leftmost column keeps it.
        if (const auto role = headerRole(head[c]); role && !roleColumn.contains(*role))
            roleColumn.insert(*role, c);
    }
    Rows data;
    for (qsizetype i = header + 1; i < rows.size(); ++i) {
        // Header rows repeated further down, as in lists joined together, must not become
        // students.
        if (!isHeaderRow(rows[i]))
            data.append(rows[i]);
    }
    const auto column = [&](HeaderRole r) { return roleColumn.value(r, -1); };
    const int lastCol = column(HeaderRole::last);
    const int last1Col = column(HeaderRole::last1);
    const int last2Col = column(HeaderRole::last2);
    const bool hasLast = lastCol >= 0 || last1Col >= 0 || last2Col >= 0;
    const auto lastText = [&](const QStringList& row) {
        // A column with all surnames takes precedence over separate first and second surname
        // columns.
        if (lastCol >= 0)
            return cellAt(row, lastCol);
        return joinNonEmpty({cellAt(row, last1Col), cellAt(row, last2Col)});
    };

    int firstCol = column(HeaderRole::first);
    const int fullCol = column(HeaderRole::full);
    const int fullCol2 = column(HeaderRole::fullLastFirst);
    // A given-name-first column is preferred when both kinds of full-name column exist, and the
    // surnames-first flag is set only when it is absent.
    const int u = fullCol >= 0 ? fullCol : fullCol2;
    const bool uLastFirst = fullCol < 0 && fullCol2 >= 0;
    bool fullAsFirst = false;

    // Only surname headings were recognised, so the given names are sought by content, leaving out
    // columns that already have a role.
    if (firstCol < 0 && u < 0) {
        QSet<int> taken;
        for (int c : roleColumn)
            taken.insert(c);
        const QList<int> found = nameColumns(data, taken);
        if (!found.isEmpty())
            firstCol = found.first();
    }
    // With headings such as "alumne" and "cognoms", the full-name column probably holds just the
    // given name, so it serves as the first-name column.
    if (firstCol < 0 && u >= 0 && hasLast) {
        firstCol = u;
        fullAsFirst = true;
    }
    if (firstCol >= 0 && hasLast) {
        for (const QStringList& row : data) {
            QString first = cellAt(row, firstCol);
            QString last = lastText(row);
            // A row without a given name can still be rescued from the full-name column; if that
            // is empty too, addFull adds nothing.
            if (!fullAsFirst && first.isEmpty() && u >= 0) {
                out.addFull(cellAt(row, u), uLastFirst);
                continue;
            }
            // A full-name column that already holds the surnames is split as a full name.
            if (fullAsFirst && !first.isEmpty() && !last.isEmpty() &&
                foldText(first).contains(foldText(last))) {
                out.addFull(cellAt(row, u), uLastFirst);
                continue;
            }
            // Handles "Puig, Anna" typed in the given-name column. This split bypasses addFull, so
            // it leaves the recorded layouts alone.
            if (last.isEmpty() && first.contains(QLatin1Char(',')))
                std::tie(first, last) = splitFullName(first);
            out.add(first, last);
        }
        return NameLayout::columns;
    }
    if (u >= 0 || firstCol >= 0) {
        // Without any surname column, a plain "nom" column is read as holding full names.
        const int c = u >= 0 ? u : firstCol;
        for (const QStringList& row : data)
            out.addFull(cellAt(row, c), c == u ? uLastFirst : false);
        return NameLayout::firstLast;
    }
    return NameLayout::columns;
}

// Pairs from a list without a header; answers the layout of the case.
NameLayout pairsWithoutHeader(Rows rows, Pairs& out, QStringList& titleRows, int& skipped) {
    const QList<int> columns = nameColumns(rows);
    if (columns.isEmpty()) {
        // No column looks like names, so every row is reported as skipped and no pair is added.
        skipped += int(rows.size());
        return NameLayout::columns;
    }
    if (columns.size() >= 2) {
        const int titles = leadingTitleRows(rows, columns);
        for (int i = 0; i < titles; ++i)
            titleRows.append(firstNonEmpty(rows[i]));
        // Only rows are removed, so the column numbers found above remain valid.
        rows.remove(0, titles);
    }
    const int c0 = columns.first();
    // One comma anywhere in the first name column makes the whole column full names, and the other
    // columns are then ignored.
    const bool comma = std::any_of(rows.begin(), rows.end(), [&](const QStringList& r) {
        return cellAt(r, c0).contains(QLatin1Char(','));
    });
    if (columns.size() == 1 || comma) {
        for (const QStringList& row : rows) {
            const QString cell = cellAt(row, c0);
            // Text that does not look like a name is counted as skipped; blank cells go to
            // addFull, which ignores them.
            if (!cell.isEmpty() && !isNameLike(cell))
                ++skipped;
            else
                out.addFull(cell);
        }
        return NameLayout::firstLast;
    }
    // Nothing labels these columns, so the order of given name, first surname, second surname is
    // an assumption. Any column after the third is left out.
    out.splitGuessed = true;
    const int c1 = columns.value(1, -1);
    const int c2 = columns.value(2, -1);
    for (const QStringList& row : rows)
        out.add(cellAt(row, c0), joinNonEmpty({cellAt(row, c1), cellAt(row, c2)}));
    return NameLayout::columns;
}

} // namespace

QString headerKey(const QString& cell) {
    return headerWords(cell).join(QLatin1Char(' '));
}

std::optional<HeaderMatch> headerMatch(const QString& cell) {
    const QStringList words = headerWords(cell);
    if (words.isEmpty())
        return std::nullopt;
    const auto found = headerVocabulary().constFind(words.join(QLatin1Char(' ')));
    if (found != headerVocabulary().constEnd())
        return HeaderMatch{found.value(), true};
    if (const auto role = fuzzyHeaderRole(words))
        return HeaderMatch{*role, false};
    return std::nullopt;
}

std::optional<HeaderRole> headerRole(const QString& cell) {
    if (const auto m = headerMatch(cell))
        return m->role;
    return std::nullopt;
}

QList<int> nameColumns(const Rows& rows, const QSet<int>& exclude) {
    // One pass over the cells that are there: a single very wide row must not make every other
    // row count as that wide.
    std::vector<int> filled;
    // Runs parallel to filled, indexed by column: how many cells have content, and how many of
    // those look like names. Both must grow together.
    std::vector<int> named;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // True for row 0 and then every 256th row, which keeps cancellation prompt without a check
        // on each row.
        if ((r & 0xFF) == 0)
            throwIfCanceled();
        const QStringList& row = rows[r];
        if (size_t(row.size()) > filled.size()) {
            filled.resize(size_t(row.size()));
            named.resize(size_t(row.size()));
        }
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QString& cell = row[c];
            if (cell.isEmpty())
                continue;
            ++filled[size_t(c)];
            // At least two letters are required, so a column of single initials or group letters
            // is no evidence of names.
            if (isNameLike(cell) && letterCount(cell) >= 2)
                ++named[size_t(c)];
        }
    }
    QList<int> columns;
    int best = -1;
    int bestNamed = 0;
    for (int c = 0; c < int(filled.size()); ++c) {
        if (exclude.contains(c))
            continue;
        // At least 60% of the filled cells must look like names, in whole-number arithmetic: 6 of
        // 10 pass (60 >= 60), 5 of 10 do not.
        if (filled[size_t(c)] > 0 && named[size_t(c)] * 10 >= filled[size_t(c)] * 6)
            columns.append(c);
        if (named[size_t(c)] > bestNamed) {
            best = c;
            bestNamed = named[size_t(c)];
        }
    }
    // If no column reaches the threshold, the one with most name-like cells is used; on a tie the
    // leftmost wins. The list stays empty only when no candidate cell looked like a name.
    if (columns.isEmpty() && best >= 0)
        columns.append(best);
    return columns;
}

ImportResult parseRows(const Rows& input, ImportSource source, const std::optional<QString>& delimiter,
                       const std::optional<QString>& sheetName) {
    Rows rows;
    for (const QStringList& raw : input) {
        throwIfCanceled();
        QStringList cells;
        cells.reserve(raw.size());
        bool any = false;
        for (const QString& cell : raw) {
            const QString cleaned = clean(cell);
            any = any || !cleaned.isEmpty();
            // Blank cells are kept so that each column has the same index in every row.
            cells.append(removeListMarker(cleaned));
        }
        // Blank rows disappear here, so the row indexes below, and the ten rows searched for a
        // header, refer to the remaining rows.
        if (any)
            rows.append(cells);
    }

    // The header is the best-scoring row among the first ten that is not a sheet title.
    qsizetype header = -1;
    int bestScore = 0;
    QSet<qsizetype> sheetTitles;
    for (qsizetype i = 0; i < std::min<qsizetype>(10, rows.size()); ++i) {
        const int score = headerScore(rows[i]);
        if (score == 0)
            continue;
        if (isSheetTitle(rows, i))
            sheetTitles.insert(i);
        else if (score > bestScore) {
            // The comparison is strict, so the earlier of two equally good rows becomes the
            // header.
            header = i;
            bestScore = score;
        }
    }

    ImportResult result;
    result.source = source;
    result.delimiter = delimiter;
    result.sheetName = sheetName;
    result.hasHeader = header >= 0;

    Pairs pairs;
    NameLayout layout;
    if (header >= 0) {
        layout = pairsFromHeader(rows, header, pairs);
    } else {
        Rows kept;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Sheet titles need removing only in this branch; with a header, everything above it
            // is already ignored.
            if (!sheetTitles.contains(i))
                kept.append(rows[i]);
        }
        layout = pairsWithoutHeader(kept, pairs, result.titleRows, result.skipped);
    }
    if (!pairs.recorded.isEmpty()) {
        const NameLayout firstSeen = pairs.recorded.first();
        const bool agree = std::all_of(pairs.recorded.begin(), pairs.recorded.end(),
                                       [&](NameLayout l) { return l == firstSeen; });
        // Rows that were split as full names override the layout: if all agree it is theirs, and
        // one "Puig, Anna" among "Anna Puig" rows makes it mixed.
        layout = agree ? firstSeen : NameLayout::mixed;
    }
    result.layout = layout;
    result.splitGuessed = pairs.splitGuessed;

    QSet<QString> seen;
    for (const auto& [first, last] : pairs.pairs) {
        const auto student = normalizeStudent(first, last);
        if (!student) {
            // A pair with both parts empty is just a gap in the list and is not reported as
            // skipped.
            if (!first.isEmpty() || !last.isEmpty())
                ++result.skipped;
            continue;
        }
        const QString key = studentNameKey(student->firstName, student->lastName);
        // The first occurrence keeps its place in the list; later ones with the same key only
        // raise the count.
        if (seen.contains(key)) {
            ++result.duplicates;
            continue;
        }
        seen.insert(key);
        result.students.append(*student);
    }
    return result;
}

} // namespace brevalo::class_list_detail
