#include "platform/single_instance.h"

#include <windows.h>

namespace brevalo {

struct SingleInstance::Impl {
    HANDLE mutex = nullptr;
};

SingleInstance::SingleInstance(QString name, QString folder, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_folder(std::move(folder)),
      m_impl(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() {
    if (m_impl->mutex)
        CloseHandle(m_impl->mutex);
}

SingleInstance::Claim SingleInstance::claim() {
    const std::wstring mutexName = (QStringLiteral("Local\\") + m_name).toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!mutex)
        return Claim::unguarded;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND window = FindWindowW(nullptr, L"Brevalo")) {
            if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
        }
        CloseHandle(mutex);
        return Claim::handedOver;
    }
    m_impl->mutex = mutex;
    return Claim::first;
}

} // namespace brevalo
