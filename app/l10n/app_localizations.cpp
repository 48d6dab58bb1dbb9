/*
 * Picks the catalogue that the texts are read from and builds new ones by locale. Installed
 * catalogues go into one list behind one mutex; of() reads the last entry, or the shared Catalan
 * one while the list is empty. Both lookup forms and the delegate's load() meet in the QString
 * lookup, which throws for other languages. Building a catalogue does not make it current:
 * install() does that.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_ca.h"

#include <QList>
#include <QRegularExpression>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace brevalo {

namespace {

std::mutex& installedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every catalogue ever installed stays alive: pages may hold references to the one they were
// built with. The root view installs one per run, so this never grows.
std::vector<std::shared_ptr<const AppLocalizations>>& installed() {
    static std::vector<std::shared_ptr<const AppLocalizations>> catalogues;
    return catalogues;
}

// "ca", "ca_ES", "ca-ES-valencia" and "CA" all have the language code "ca".
QString languageCode(const QString& localeName) {
    // indexOf() gives -1 when there is no separator, and then the whole name is the code;
    // "ca-ES-valencia" matches first at 2, leaving "ca".
    const qsizetype end = localeName.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    return (end < 0 ? localeName : localeName.left(end)).toLower();
}

} // namespace

AppLocalizations::AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

AppLocalizations::~AppLocalizations() = default;

const AppLocalizations& AppLocalizations::of(const QObject* /*context*/) {
    const std::lock_guard lock(installedMutex());
    if (installed().empty())
        return catalan();
    // The reference outlives the lock because entries are never removed; growth of the vector
    // moves the pointers, not the catalogues.
    return *installed().back();
}

void AppLocalizations::install(std::shared_ptr<const AppLocalizations> catalogue) {
    // A stored null would be dereferenced by the next of() call.
    if (!catalogue)
        throw std::invalid_argument("AppLocalizations::install: no catalogue");
    const std::lock_guard lock(installedMutex());
    installed().push_back(std::move(catalogue));
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName) {
    if (languageCode(localeName) == u"ca")
        return std::make_unique<AppLocalizationsCa>();
    throw std::invalid_argument("AppLocalizations: unsupported locale \"" + localeName.toStdString() +
                                "\"; the app has only the Catalan (\"ca\") catalogue");
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
    return lookupAppLocalizations(locale.name());
}

const AppLocalizations& catalan() {
    static const AppLocalizationsCa catalogue;
    return catalogue;
}

QList<QLocale> AppLocalizationsDelegate::supportedLocales() {
    return {QLocale(QLocale::Catalan)};
}

bool AppLocalizationsDelegate::isSupported(const QLocale& locale) const {
    return locale.language() == QLocale::Catalan;
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(const QLocale& locale) const {
    return lookupAppLocalizations(locale);
}

} // namespace brevalo
