# The floors of the app, bottom-up, and the floors each one may use besides itself. The build
# makes one library per floor from this list, and the layering check reads the same list.
set(BREVALO_FLOORS base l10n domain platform formats data state ui features shell)

set(BREVALO_USES_base "")
set(BREVALO_USES_l10n base)
set(BREVALO_USES_domain base l10n)
set(BREVALO_USES_platform base)
set(BREVALO_USES_formats base l10n domain platform)
set(BREVALO_USES_data base l10n domain platform formats)
# The state container (app scope and shared live values) and the shared widgets stand side by
# side on the data floor: features use both, neither uses the other.
set(BREVALO_USES_state base l10n domain platform formats data)
set(BREVALO_USES_ui base l10n domain platform formats data)
set(BREVALO_USES_features base l10n domain platform formats data state ui)
set(BREVALO_USES_shell base l10n domain platform formats data state ui features)

# The files (their paths under app/, headers with their sources) that make the program's late
# module: the network, the Google sign-in, the secret store and the PDF preview and printing. They
# link the toolkit's network, HTTP server, PDF and printing libraries and the keychain, which a
# start does not need; the program loads the module the first time one of them is used.
set(BREVALO_LATE_FILES_REGEX "/app/(platform/((posix|windows)/)?(system_proxy|system_proxy_posix|system_proxy_windows|login_store_posix|login_store_windows)|data/drive/(http_call|http_listener|google_auth|drive_transport)|features/reports/report_preview_screen|features/sync/drive_transport_factory|ui/pdf_printing)\\.(cpp|h)$")
