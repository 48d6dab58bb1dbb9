#include "features/settings/settings_dialogs.h"

#include "base/assets.h"
#include "features/settings/settings_tiles.h"
#include "ui/open_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace brevalo {

WhereIsDataDialog::WhereIsDataDialog(bool roaming, QWidget* parent) : QDialog(parent) {
    QVBoxLayout* outer = settingsDialogLayout(this, QStringLiteral("where-is-data-dialog"));
    auto* icon = new QLabel(this);
    icon->setPixmap(
        symbolIcon(QStringLiteral("smartphone"), currentTheme().scheme.secondary, 32).pixmap(32, 32));
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    outer->addWidget(textLabel(QStringLiteral("On són les dades?"),
                               {.style = &TextStyles::headlineSmall, .alignment = Qt::AlignHCenter}, this));
    const DialogColumn content = dialogColumn(this);
    QWidget* body = content.body;
    QVBoxLayout* column = content.column;
    auto add = [&](const char* symbol, const QString& text, std::optional<QColor> color = std::nullopt,
                   const QString& name = {}) {
        auto* paragraph = new IconParagraph(QString::fromLatin1(symbol), text, color, body);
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
            std::nullopt, QStringLiteral("where-roaming"));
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
        currentTheme().scheme.error);
    column->addStretch(1);
    outer->addWidget(content.scroll, 1);
    QPushButton* close = pushButton(QStringLiteral("Tanca"), {.kind = ButtonKind::filled}, this,
                                    QStringLiteral("where-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignRight);
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(close));
}

QCoro::Task<void> showWhereIsData(QWidget* context, bool roaming) {
    QPointer<WhereIsDataDialog> dialog =
        new WhereIsDataDialog(roaming, context ? context->window() : nullptr);
    co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

QCoro::Task<void> showLicences(QWidget* context) {
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("licences-dialog"));
    dialog->setModal(true);
    dialog->setMinimumSize(480, 420);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(12);
    outer->addWidget(
        textLabel(QStringLiteral("Llicències de programari"), {.style = &TextStyles::headlineSmall}, dialog));
    outer->addWidget(
        textLabel(QStringLiteral("Brevalo està fet amb Qt i altres components de codi obert. Les "
                                 "lletres que porta tenen aquestes llicències:"),
                  {.color = &ColorScheme::onSurfaceVariant}, dialog));
    QString text;
    const QList<std::pair<QString, QString>> fonts{
        {QStringLiteral("Roboto"), QStringLiteral("assets/fonts/roboto/LICENSE.txt")},
        {QStringLiteral("Material Icons"), QStringLiteral("assets/fonts/material-icons/LICENSE.txt")}};
    for (const auto& [name, path] : fonts) {
        QFile file(resolveAssetPath(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        text += QStringLiteral("== ") + name + QStringLiteral(" ==\n\n") + QString::fromUtf8(file.readAll()) +
                QStringLiteral("\n\n");
    }
    auto* browser = new QTextBrowser(dialog);
    browser->setObjectName(QStringLiteral("licences-text"));
    browser->setPlainText(text);
    outer->addWidget(browser, 1);
    auto* buttons = new QHBoxLayout();
    QPushButton* qt = pushButton(QStringLiteral("Quant a Qt"), {.kind = ButtonKind::text}, dialog,
                                 QStringLiteral("licences-qt"));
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
