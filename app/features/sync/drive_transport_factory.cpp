// The Drive transport through the system proxy, over the auth's access tokens.

#include "data/drive/drive_transport.h"
#include "features/sync/sync_controller.h"
#include "platform/system_proxy.h"

namespace brevalo {

QCoro::Task<OpenedTransport> openDriveTransport(std::shared_ptr<GoogleDriveAuth> auth) {
    const GoogleHosts hosts = GoogleHosts::current();
    const QUrl root = hosts.api;
    std::shared_ptr<QNetworkAccessManager> client = co_await networkClientFor(root);
    auto transport = std::make_shared<DriveSyncTransport>(
        client, [auth](bool refresh) { return auth->accessToken(refresh); }, hosts);
    co_return OpenedTransport{transport, [client]() mutable { client.reset(); }};
}

} // namespace brevalo
