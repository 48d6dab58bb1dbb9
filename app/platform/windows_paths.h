#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace brevalo {

// A process environment. Windows treats variable names case-insensitively, so lookups do too.
using Environment = QMap<QString, QString>;

// The environment of this process.
Environment processEnvironment();

// The value of a variable, matched case-insensitively; none when unset.
std::optional<QString> environmentValue(const Environment& env, const QString& name);

// The value of a variable when it is set and not empty.
std::optional<QString> nonEmptyEnvironmentValue(const Environment& env, const QString& name);

// Windows path rules, usable on any system: letters compare case-insensitively and "/" and "\"
// are both separators. "." and ".." segments are resolved before comparing.
namespace winpath {

// Backslash-separated form with "." and ".." resolved and no trailing separator.
QString normalize(const QString& path);

bool equals(const QString& a, const QString& b);

// True when `path` lies strictly below `folder`.
bool isWithin(const QString& folder, const QString& path);

// The part of `path` below `folder`, or none when it does not lie below it.
std::optional<QString> relativeBelow(const QString& folder, const QString& path);

// Joins with a backslash.
QString join(const QString& folder, const QString& relative);

} // namespace winpath
} // namespace brevalo
