#include "support/fake_native_services.h"

#include "base/app_error.h"

namespace brevalo::test {

FakeNativeServices::FakeNativeServices() : m_previous(NativeServices::instance()) {
    NativeServices::setInstance(this);
}

FakeNativeServices::~FakeNativeServices() {
    NativeServices::setInstance(m_previous);
}

QCoro::Task<std::optional<QString>> FakeNativeServices::chooseSaveFile(QWidget*, QString title,
                                                                       QString suggestedName) {
    saveRequests.append({title, suggestedName, {}});
    if (whileSaveDialogOpen)
        whileSaveDialogOpen();
    // A copy: returning the member itself would move the canned answer out of it.
    std::optional<QString> answer = saveAnswer;
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeNativeServices::chooseOpenFile(QWidget*, QString title,
                                                                       QStringList filters) {
    openRequests.append({title, {}, filters});
    // A copy: returning the member itself would move the canned answer out of it.
    std::optional<QString> answer = openAnswer;
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeNativeServices::chooseFolder(QWidget*, QString title, QString start) {
    folderRequests.append({title, start, {}});
    if (folderPickerFails)
        throw NativeChannelFailure(QStringLiteral("unavailable"), QStringLiteral("No folder picker"));
    // A copy: returning the member itself would move the canned answer out of it.
    std::optional<QString> answer = folderAnswer;
    co_return answer;
}

QCoro::Task<bool> FakeNativeServices::openUrl(QUrl url) {
    openedUrls.append(url);
    if (openUrlThrows)
        throw NativeChannelFailure(QStringLiteral("launch"), QStringLiteral("No browser"));
    co_return openUrlSucceeds;
}

QCoro::Task<bool> FakeNativeServices::printPdf(QWidget*, QByteArray pdf, QString jobName) {
    printRequests.append({pdf, jobName});
    co_return printAnswer;
}

} // namespace brevalo::test
