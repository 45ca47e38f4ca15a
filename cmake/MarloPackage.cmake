# The Debian package (scripts/package.sh): everything `cmake --install` places, under /usr, with
# the version of the project, dependencies taken from the binaries by dpkg-shlibdeps, and the
# documents every Debian package carries (copyright, changelog, manual page).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "marlo developers <marlo@dunmarsh.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese interface font, Qt's own dialogs in Japanese and the desktop's opener of the manual
# are looked for at run time, so dpkg-shlibdeps cannot see them; marlo starts without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-ipafont-gothic | fonts-japanese-gothic, qt6-translations-l10n, xdg-utils")
set(CPACK_STRIP_FILES ON)
# The bridge library lies in the system's library folder: the dynamic linker's cache is renewed
# after installing and removing.
configure_file(${PROJECT_SOURCE_DIR}/resources/deb-triggers ${PROJECT_BINARY_DIR}/package-control/triggers
               COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package-control/triggers)
# The summary line; the long description (English, then Japanese) follows it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "construction-site photo sorter (工事写真の仕分け)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "marlo sorts construction-site photos by shooting day into the folder
structure of a construction project's photo records, edits their name,
photographer, comment and shooting date, and registers sorted photos into
albums of the album application through its bridge library Qorvix.
.
工事現場の写真を撮影日ごとに一覧し、工事の写真整理フォルダに仕分けます。
写真のファイル名・撮影者・コメント・撮影日を変更でき、仕分けた写真を
工事写真台帳に登録できます。")

# /usr/share/doc/marlo: the copyright and the changelog (dated SOURCE_DATE_EPOCH when set,
# else the time of configuring; compressed without a time stamp of its own).
set(_doc_dir ${PROJECT_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${_doc_dir})
string(TIMESTAMP _changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${_doc_dir}/changelog
     "marlo (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${_changelog_date}\n")
configure_file(${PROJECT_SOURCE_DIR}/resources/marlo.1 ${_doc_dir}/marlo.1 COPYONLY)
find_program(MARLO_GZIP gzip)
if(MARLO_GZIP)
  execute_process(COMMAND ${MARLO_GZIP} -9nf ${_doc_dir}/changelog ${_doc_dir}/marlo.1)
  install(FILES ${_doc_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The starter's manual page.
  install(FILES ${_doc_dir}/marlo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

include(CPack)
