# The Debian package, made by CPack from the install tree (scripts/package.sh sets the prefix
# and program folder). Library dependencies are computed by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tavero-authenticator)
set(CPACK_PACKAGE_VENDOR TAVERO)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Two-factor authenticator with PIN lock and encrypted backups")
set(CPACK_PACKAGE_DESCRIPTION
    "TAVERO Authenticator keeps the one-time-password accounts of your online services (TOTP and HOTP, from QR codes, setup keys or another app's export) and shows their codes. A PIN, fingerprint unlock and an automatic lock guard them; password-encrypted backups keep them safe; web sign-ins are approved by number matching. Includes keywell-cli to compute codes and open backups offline.")
set(CPACK_PACKAGE_CONTACT "TAVERO <support@tavero.app>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The camera module is loaded at run time; its GStreamer plug-in and the fonts are not linked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-good, fonts-noto-core, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
include(CPack)
