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

