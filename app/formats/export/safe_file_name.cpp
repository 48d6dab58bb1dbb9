#include "formats/export/safe_file_name.h"

namespace brevalo {

QString safeFileName(const QString& text) {
    static const QString kReserved = QStringLiteral("\\/:*?\"<>|");
    QString replaced = text;
    for (QChar& c : replaced)
        if (c.unicode() < 0x20 || kReserved.contains(c))
            c = QLatin1Char('-');
    // Control characters are gone, so every run of white space left is a real space of the name.
    QString out;
    out.reserve(replaced.size());
    bool inSpace = false;
    for (const QChar c : replaced) {
        if (c.isSpace()) {
            inSpace = true;
            continue;
        }
        if (inSpace && !out.isEmpty())
            out += QLatin1Char(' ');
        inSpace = false;
        out += c;
    }
    return out.isEmpty() ? QStringLiteral("-") : out;
}

} // namespace brevalo
