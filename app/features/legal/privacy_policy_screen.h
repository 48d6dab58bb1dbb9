#pragma once

#include "formats/legal/legal_text.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QFuture>

class QTextBrowser;

namespace brevalo {

class AsyncValueView;

inline const QString kPrivacyPolicyAsset = QStringLiteral("assets/legal/politica-de-privadesa.md");

// Reads and parses a legal text asset beside the UI; fails when it cannot be read.
QFuture<QList<LegalBlock>> loadLegalText(const QString& assetPath);

// The blocks as one HTML document: tables become one section per row with "header: value"
// lines, links keep their address for the external browser.
QString legalHtml(const QList<LegalBlock>& blocks);

// "Política de privadesa" ("privacy-policy-screen"): the shipped policy as selectable text in
// which links open in the system's browser.
class PrivacyPolicyScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit PrivacyPolicyScreen(QString assetPath = kPrivacyPolicyAsset, QWidget* parent = nullptr);
    QTextBrowser* text() const { return m_text; }

private:
    QCoro::Task<void> load();

    QString m_assetPath;
    AsyncValueView* m_body;
    QTextBrowser* m_text = nullptr;
};

// Pushes the policy as a plain page and completes when it is closed.
QCoro::Task<void> showPrivacyPolicy(QWidget* context);

} // namespace brevalo
