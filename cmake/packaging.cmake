# `cpack -G DEB` in a build folder makes the Debian package; its library dependencies come from
# dpkg-shlibdeps, the rest are named here.
set(CPACK_PACKAGE_NAME varnowe-tessary-pro)
set(CPACK_PACKAGE_VERSION 3.22)
set(CPACK_PACKAGE_VENDOR Varnowe)
set(CPACK_PACKAGE_CONTACT "Varnowe Tessary Pro developers <tessary@varnowe.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "address card file for the desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keeps names, mailing addresses and notes on cards, searches them as you type,\n\
prints a card through a print preview and address labels on a DYMO LabelWriter.\n\
tessary_cards reads, writes and searches the same card files from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open opens the user guide; the fonts stand in for the ones the settings name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, cups-client")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
