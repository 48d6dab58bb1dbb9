/*
 * Looks up environment variables and compares Windows paths purely as text, without asking the
 * disk. Path comparisons go through normalize and then split, which cuts the result into a prefix
 * and its segments; equals and relativeBelow match those segments one by one, and isWithin only
 * asks whether relativeBelow has an answer. Matching whole segments keeps C:\ab from counting as a
 * path below C:\a.
 */
#include "platform/windows_paths.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace brevalo {

Environment processEnvironment() {
    Environment env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        env.insert(key, system.value(key));
    return env;
}

std::optional<QString> environmentValue(const Environment& env, const QString& name) {
    // The exact spelling wins over one that differs in case; without it, the loop returns the
    // first match in key order.
    const auto exact = env.constFind(name);
    if (exact != env.constEnd())
        return exact.value();
    for (auto it = env.constBegin(); it != env.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return std::nullopt;
}

std::optional<QString> nonEmptyEnvironmentValue(const Environment& env, const QString& name) {
    auto value = environmentValue(env, name);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

namespace winpath {

namespace {

bool isDriveSegment(const QString& segment) {
    return segment.size() == 2 && segment[1] == QLatin1Char(':') && segment[0].isLetter();
}

} // namespace

QString normalize(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Two backslashes mark a share and one a rooted path; a drive path or a relative one has an
    // empty prefix.
    QString prefix;
    if (p.startsWith(QLatin1String("\\\\")))
        prefix = QStringLiteral("\\\\");
    else if (p.startsWith(QLatin1Char('\\')))
        prefix = QStringLiteral("\\");

    QStringList kept;
    const QStringList segments = p.mid(prefix.size()).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            // Never climb above a drive, a share's server or the root.
            const bool canPop = !kept.isEmpty() && kept.last() != QLatin1String("..") &&
                                !(kept.size() == 1 && (isDriveSegment(kept.first()) || prefix.size() == 2));
            // C:\a\..\..\b gives C:\b: the first ".." removes "a", the second finds only the drive
            // and is dropped. The relative a\..\..\b gives ..\b, because a ".." with nothing left
            // to remove has to stay.
            if (canPop)
                kept.removeLast();
            else if (prefix.isEmpty() && (kept.isEmpty() || kept.last() == QLatin1String("..")))
                kept.append(segment);
            continue;
        }
        kept.append(segment);
    }
    return prefix + kept.join(QLatin1Char('\\'));
}

namespace {

struct Split {
    QString prefix;
    QStringList segments;
};

Split split(const QString& path) {
    const QString p = normalize(path);
    Split result;
    if (p.startsWith(QLatin1String("\\\\")))
        result.prefix = QStringLiteral("\\\\");
    else if (p.startsWith(QLatin1Char('\\')))
        result.prefix = QStringLiteral("\\");
    result.segments = p.mid(result.prefix.size()).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return result;
}

bool sameSegment(const QString& a, const QString& b) {
    return a.toCaseFolded() == b.toCaseFolded();
}

} // namespace

bool equals(const QString& a, const QString& b) {
    const Split x = split(a);
    const Split y = split(b);
    if (x.prefix != y.prefix || x.segments.size() != y.segments.size())
        return false;
    for (qsizetype i = 0; i < x.segments.size(); ++i) {
        if (!sameSegment(x.segments[i], y.segments[i]))
            return false;
    }
    return true;
}

bool isWithin(const QString& folder, const QString& path) {
    return relativeBelow(folder, path).has_value();
}

std::optional<QString> relativeBelow(const QString& folder, const QString& path) {
    const Split parent = split(folder);
    const Split child = split(path);
    // A path with no more segments than the folder is the folder itself or lies elsewhere. An
    // empty folder contains nothing, while a lone backslash has a prefix and so can be a parent.
    if (parent.prefix != child.prefix || (parent.prefix.isEmpty() && parent.segments.isEmpty()) ||
        child.segments.size() <= parent.segments.size())
        return std::nullopt;
    for (qsizetype i = 0; i < parent.segments.size(); ++i) {
        // A ".." that survived normalize stands for an unknown folder, so no answer is given even
        // when both paths begin with it.
        if (!sameSegment(parent.segments[i], child.segments[i]) || parent.segments[i] == QLatin1String(".."))
            return std::nullopt;
    }
    // Keeps the spelling of `path`: below C:\A, c:\a\B\c gives B\c.
    return child.segments.mid(parent.segments.size()).join(QLatin1Char('\\'));
}

QString join(const QString& folder, const QString& relative) {
    const QString base = normalize(folder);
    if (relative.isEmpty())
        return base;
    // After normalize only a bare prefix still ends in a backslash. `relative` is appended as it
    // comes, without being normalized.
    if (base.isEmpty() || base.endsWith(QLatin1Char('\\')))
        return base + relative;
    return base + QLatin1Char('\\') + relative;
}

} // namespace winpath
} // namespace brevalo
