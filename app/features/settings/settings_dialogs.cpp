/*
 * Builds the dialog about where the data lives and the one with the software licences, and gathers
 * the licence data the second one shows. Each show function is a coroutine that makes its dialog
 * on the heap as a child of the context's window, waits for it to close and then schedules its
 * deletion. The licences dialog takes its rows from one list of names and asset paths, and reads a
 * licence text from the assets only when its row becomes the current one.
 */
#include "features/settings/settings_dialogs.h"

#include "base/assets.h"
#include "features/settings/settings_tiles.h"
#include "ui/open_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace brevalo {

// The paragraphs go into a scrolling column while the heading and the close button belong to the
// outer layout, so the button stays in reach however long the text grows. All the content is
// decided here from `roaming`; nothing changes it later.
WhereIsDataDialog::WhereIsDataDialog(bool roaming, QWidget* parent) : QDialog(parent) {
    QVBoxLayout* outer = settingsDialogLayout(this, QStringLiteral("where-is-data-dialog"));
    outer->addWidget(symbolLabel(QStringLiteral("smartphone"), &ColorScheme::secondary, 32, this), 0,
                     Qt::AlignHCenter);
    outer->addWidget(textLabel(QStringLiteral("On són les dades?"),
                               {.style = &TextStyles::headlineSmall, .alignment = Qt::AlignHCenter}, this));
    const DialogColumn content = dialogColumn(this);
    QWidget* body = content.body;
    QVBoxLayout* column = content.column;
    // Appends one paragraph to the scrolling column. It captures the locals by reference, so it
    // must not outlive the constructor. Without `name` the paragraph gets an empty object name;
    // only the roaming one needs a name to be found by.
    auto add = [&](const char* symbol, const QString& text, QColor ColorScheme::*role = &ColorScheme::primary,
                   const QString& name = {}) {
        auto* paragraph = new IconParagraph(QString::fromLatin1(symbol), text, role, body);
        paragraph->setObjectName(name);
        column->addWidget(paragraph);
    };
    add("smartphone",
        QStringLiteral(
            "Tot el que hi entres (alumnes, notes, faltes, fotos…) es desa en aquest aparell. A l'iPhone i "
            "l'iPad, també entra a la còpia de seguretat de l'aparell (a iCloud o a l'ordinador), si la "
            "tens activada, com les dades de les altres apps."));
    if (roaming)
        add("dns",
            QStringLiteral(
                "En aquest ordinador, el teu usuari té un perfil mòbil del centre: la teva carpeta "
                "d'usuari, amb les dades de Brevalo, es copia al servidor del centre en tancar la sessió. "
                "Així no es perden quan l'ordinador esborra els perfils. No obris Brevalo en dos "
                "ordinadors alhora amb el mateix usuari: l'últim que tanqués la sessió trepitjaria les "
                "dades de l'altre. Per tenir les dades a tots els aparells, connecta la sincronia o fes "
                "còpies de seguretat."),
            &ColorScheme::primary, QStringLiteral("where-roaming"));
    add("cloud",
        QStringLiteral("Si connectes la sincronia, també es desa en una carpeta privada de l'app dins el teu "
                       "Google Drive, on cada setmana es fa una còpia automàtica. No passa per cap servidor "
                       "nostre."));
    add("menu_book",
        QStringLiteral("És com la teva llibreta de paper: tu custodies les dades dels teus alumnes, tal "
                       "com demana el RGPD."));
    column->addSpacing(12);
    column->addWidget(textLabel(QStringLiteral("Recomanacions"), {.style = &TextStyles::titleSmall}, body));
    column->addSpacing(4);
    add("lock",
        QStringLiteral("Bloqueja el mòbil o l'ordinador amb un PIN, una contrasenya, l'empremta o la cara."));
    add("backup", QStringLiteral("Fes còpies de seguretat sovint."));
    add("folder_shared", QStringLiteral("Desa el fitxer de còpia al teu Google Drive, iCloud o correu."));
    column->addSpacing(8);
    add("warning",
        QStringLiteral(
            "Si perds l'aparell o desinstal·les l'app sense cap còpia, les dades no es poden recuperar. "
            "Abans de canviar de mòbil, fes una còpia de seguretat o connecta la sincronia: a l'Android "
            "les dades no passen soles al mòbil nou (a l'iPhone, sí, si hi restaures la còpia d'iCloud)."),
        &ColorScheme::error);
    column->addStretch(1);
    outer->addWidget(content.scroll, 1);
    QPushButton* close = pushButton(QStringLiteral("Tanca"), {.kind = ButtonKind::filled}, this,
                                    QStringLiteral("where-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignRight);
    // The pointer is stored as QObject*, so a reader of the property must ask the variant for that
    // type and not for QPushButton*.
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(close));
}

QCoro::Task<void> showWhereIsData(QWidget* context, bool roaming) {
    // The dialog is a child of the window, which may be destroyed while the coroutine waits and
    // takes the dialog with it. The QPointer is then null, and the check after the wait keeps a
    // dead dialog from being deleted again.
    QPointer<WhereIsDataDialog> dialog =
        new WhereIsDataDialog(roaming, context ? context->window() : nullptr);
    co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

// The order here is the order of the rows in the dialog. The list is built in pieces because one
// entry depends on the platform: on Windows it goes from QCoro straight to SQLite.
QList<SoftwareLicence> softwareLicences() {
    // Takes bare file names under assets/licenses/ and decodes the texts as UTF-8, since some
    // licence names carry accents. The two fonts below are appended without it because their
    // licences lie beside the font files.
    const auto component = [](const char* name, const char* licence, const char* file) {
        return SoftwareLicence{QString::fromUtf8(name), QString::fromUtf8(licence),
                               QStringLiteral("assets/licenses/") + QString::fromUtf8(file)};
    };
    QList<SoftwareLicence> list{
        component("Qt 6 (Core, Gui, Widgets, Network, Concurrent, Print Support)", "LGPL 3 o GPL 2",
                  "qt6-base.txt"),
        component("Qt PDF", "LGPL 3 o GPL 2", "qt6-pdf.txt"),
        component("Qt HTTP Server", "GPL 3", "qt6-httpserver.txt"),
        component("Qt WebSockets", "LGPL 3 o GPL 2", "qt6-websockets.txt"),
        component("QCoro", "MIT", "qcoro.txt"),
    };
#ifndef Q_OS_WIN
    // The login is kept in the desktop's secret service only where there is one.
    list.append(component("QtKeychain", "BSD de 2 clàusules", "qtkeychain.txt"));
#endif
    list += QList<SoftwareLicence>{
        component("SQLite", "domini públic", "sqlite.txt"),
        component("SQLiteCpp", "MIT", "sqlitecpp.txt"),
        component("JSON for Modern C++ (nlohmann-json)", "MIT", "nlohmann-json.txt"),
        component("libzip", "BSD de 3 clàusules", "libzip.txt"),
        component("zlib", "zlib", "zlib.txt"),
        component("libxlsxwriter", "BSD de 2 clàusules", "libxlsxwriter.txt"),
        component("libharu", "zlib/libpng", "libharu.txt"),
    };
    list.append(SoftwareLicence{QStringLiteral("Roboto"), QStringLiteral("Apache 2.0"),
                                QStringLiteral("assets/fonts/roboto/LICENSE.txt")});
    list.append(SoftwareLicence{QStringLiteral("Material Icons"), QStringLiteral("Apache 2.0"),
                                QStringLiteral("assets/fonts/material-icons/LICENSE.txt")});
    return list;
}

// A licence file that cannot be opened gives an empty text, not an error. The result is read from
// disk on each call and nothing is cached except the compiled expression.
QString softwareLicenceText(const SoftwareLicence& component) {
    QFile file(resolveAssetPath(component.assetPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // The last character of a name may not be a dot or a hyphen, so punctuation after a path is
    // left out: "/usr/share/common-licenses/GPL-3." at the end of a sentence gives "GPL-3", while
    // "LGPL-2.1" keeps its inner dot.
    static const QRegularExpression reference(
        QStringLiteral("/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+])"));
    // Names are gathered first, in order of appearance and without repeats, so a licence mentioned
    // five times is appended once. As the matching ends before any text is added, paths that stand
    // inside an appended licence are not followed.
    QStringList common;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!common.contains(name))
            common.append(name);
    }
    for (const QString& name : common) {
        QFile full(
            resolveAssetPath(QStringLiteral("assets/licenses/common/") + name + QStringLiteral(".txt")));
        // A common licence with no readable file is passed over without a heading, and the
        // component's own text still shows.
        if (full.open(QIODevice::ReadOnly))
            text += QStringLiteral("\n\n== ") + name + QStringLiteral(" ==\n\n") +
                    QString::fromUtf8(full.readAll());
    }
    return text;
}

QCoro::Task<void> showLicences(QWidget* context) {
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("licences-dialog"));
    dialog->setModal(true);
    dialog->setMinimumSize(640, 440);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(12);
    outer->addWidget(
        textLabel(QStringLiteral("Llicències de programari"), {.style = &TextStyles::headlineSmall}, dialog));
    outer->addWidget(textLabel(QStringLiteral("Brevalo està fet amb aquests components de codi obert. Tria'n "
                                              "un per llegir-ne la llicència."),
                               {.color = &ColorScheme::onSurfaceVariant}, dialog));
    const QList<SoftwareLicence> components = softwareLicences();
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("licences-list"));
    list->setAccessibleName(QStringLiteral("Components"));
    list->setMinimumWidth(240);
    list->setMaximumWidth(300);
    list->setWordWrap(true);
    // One row per component in list order, so that a row number is also an index into
    // `components`; the handler below relies on this. Sorting or filtering the rows would pair
    // names with the wrong texts.
    for (const SoftwareLicence& c : components)
        list->addItem(c.name + QStringLiteral("\n") + c.licence);
    row->addWidget(list);
    auto* browser = new QTextBrowser(dialog);
    browser->setObjectName(QStringLiteral("licences-text"));
    browser->setAccessibleName(QStringLiteral("Llicència"));
    row->addWidget(browser, 1);
    outer->addLayout(row, 1);
    // The handler owns a copy of the list, so it does not depend on the coroutine's locals. The
    // range check covers the index -1 that Qt sends when no row is current.
    QObject::connect(list, &QListWidget::currentRowChanged, browser, [browser, components](int index) {
        // Set as plain text so that angle brackets in a licence, such as those around an address
        // or a placeholder, are not taken for markup.
        if (index >= 0 && index < components.size())
            browser->setPlainText(softwareLicenceText(components.at(index)));
    });
    // Must come after the connection: this change of row is what loads the first licence, and made
    // earlier it would leave the text pane empty.
    list->setCurrentRow(0);
    auto* buttons = new QHBoxLayout();
    QPushButton* qt = pushButton(QStringLiteral("Quant a Qt"), {.kind = ButtonKind::text}, dialog,
                                 QStringLiteral("licences-qt"));
    // The raw pointer is enough because the dialog is also the connection's context: when it is
    // destroyed, the connection goes too.
    QObject::connect(qt, &QPushButton::clicked, dialog, [d = dialog.data()] { QMessageBox::aboutQt(d); });
    QPushButton* close = pushButton(QStringLiteral("Tanca"), {.kind = ButtonKind::filled}, dialog,
                                    QStringLiteral("licences-close"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(qt);
    buttons->addStretch(1);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    dialog->setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(close));
    co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

} // namespace brevalo
