#include "platform/single_instance.h"

#include <windows.h>

namespace brevalo {

namespace {
// The running copy keeps a message-only window of this class, titled "Brevalo"; a second copy
// finds it by these fixed names, never by the title the main window happens to show.
constexpr wchar_t kWindowClass[] = L"Brevalo.Instancia.Finestra";
constexpr wchar_t kWindowTitle[] = L"Brevalo";
constexpr UINT kRaiseMessage = WM_APP + 1;

LRESULT CALLBACK instanceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRaiseMessage) {
        auto* self = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self)
            Q_EMIT self->raiseRequested();
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

struct SingleInstance::Impl {
    HANDLE mutex = nullptr;
    HWND window = nullptr;
};

// The named mutex is the claim here: neither folder is used.
SingleInstance::SingleInstance(QString name, QString folder, QString socketFolder, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_folder(std::move(folder)),
      m_socketFolder(std::move(socketFolder)), m_impl(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() {
    release();
}

void SingleInstance::release() {
    if (m_impl->window)
        DestroyWindow(m_impl->window);
    if (m_impl->mutex)
        CloseHandle(m_impl->mutex);
    m_impl->window = nullptr;
    m_impl->mutex = nullptr;
}

SingleInstance::Claim SingleInstance::claim() {
    const std::wstring mutexName = (QStringLiteral("Local\\") + m_name).toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!mutex)
        return Claim::unguarded;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, kWindowTitle)) {
            // This copy was just started by the user, so it may hand the foreground on.
            DWORD runningProcess = 0;
            GetWindowThreadProcessId(running, &runningProcess);
            if (runningProcess)
                AllowSetForegroundWindow(runningProcess);
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(running, kRaiseMessage, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
        }
        CloseHandle(mutex);
        return Claim::handedOver;
    }
    m_impl->mutex = mutex;

    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = instanceWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    m_impl->window =
        CreateWindowExW(0, kWindowClass, kWindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (m_impl->window)
        SetWindowLongPtrW(m_impl->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return Claim::first;
}

} // namespace brevalo
