#pragma once

// Reads PDFs the way others will: with qpdf and poppler's tools, never with our own writer.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace brevalo::test {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // Waits for the tool to end however loaded the machine is.
    process.waitForFinished(-1);
    return ToolRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAllStandardOutput()),
                   QString::fromUtf8(process.readAllStandardError())};
}

// Extracted text with every run of white space (line ends and no-break spaces too) made one
// space, so that wrapped cells read as one line.
inline QString flat(QString text) {
    text.replace(QChar(0xA0), QLatin1Char(' '));
    return text.simplified();
}

class PdfFile {
public:
    explicit PdfFile(const QByteArray& bytes) : m_path(m_dir.filePath(QStringLiteral("doc.pdf"))) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    const QString& path() const { return m_path; }

    // qpdf's structural check: exit code 0 and no warning.
    ToolRun check() const { return runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), m_path}); }
    bool passesCheck() const {
        const ToolRun r = check();
        return r.exitCode == 0 && !r.out.contains(QStringLiteral("WARNING"));
    }

    QString info() const { return runTool(QStringLiteral("pdfinfo"), {m_path}).out; }
    QString infoField(const QString& name) const {
        const QRegularExpression re(QStringLiteral("^") + name + QStringLiteral(":[ \\t]*(.*)$"),
                                    QRegularExpression::MultilineOption);
        const auto m = re.match(info());
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }
    int pages() const { return infoField(QStringLiteral("Pages")).toInt(); }

    // The text of one page (from 1), or of all pages with 0; reading order.
    QString text(int page = 0) const {
        QStringList args;
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                 << QString::number(page);
        args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << m_path << QStringLiteral("-");
        return runTool(QStringLiteral("pdftotext"), args).out;
    }
    // The same with the page's layout kept, so that lines of a row stay together.
    QString layoutText(int page = 0) const {
        QStringList args{QStringLiteral("-layout")};
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                 << QString::number(page);
        args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << m_path << QStringLiteral("-");
        return runTool(QStringLiteral("pdftotext"), args).out;
    }

    // Renders the pages to PNG files "<prefix>-<n>.png" in `folder`.
    void renderTo(const QString& folder, const QString& prefix) const {
        runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), m_path,
                 folder + QLatin1Char('/') + prefix});
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/brevalo-pdf-XXXXXX")};
    QString m_path;
};

} // namespace brevalo::test
