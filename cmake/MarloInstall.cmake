# `cmake --install` lays the program out as one folder of its own plus the shared places of a
# desktop installation:
#   <libdir>/marlo/marlo          the program; its folder-structure masters (*.fd) beside it, where
#                                 the program looks for them, the album wizard's notice text,
#                                 and the sample maker
#   <libdir>/libQorvix.so         the album bridge library (the program looks for it in the
#                                 library folder above its own, and in this prefix's libdir)
#   <datadir>/marlo/samples       the outlines of the first-run sample photos
#   <datadir>/marlo/manual        the manual (target marlo_manual); <libdir>/marlo/HELP links to
#                                 it, as the help command opens HELP/soft.html beside the program
#   <bindir>/marlo                the starter: makes the user's sample folder once, then runs the program
#   <datadir>/applications/marlo.desktop, <datadir>/icons/hicolor/scalable/apps/marlo.svg
include(GNUInstallDirs)

set(MARLO_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/marlo)

install(TARGETS marlo RUNTIME DESTINATION ${MARLO_INSTALL_PROGRAM_DIR})
install(TARGETS make_samples RUNTIME DESTINATION ${MARLO_INSTALL_PROGRAM_DIR})
# The album wizard opens its notice from the program's folder.
install(FILES "${PROJECT_SOURCE_DIR}/resources/アルバム作成時の注意事項.txt"
        DESTINATION ${MARLO_INSTALL_PROGRAM_DIR})
if(TARGET Qorvix)
  install(TARGETS Qorvix LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The masters are written by the program's own writer, so they are made at install time by the
# sample maker just built.
install(CODE "
  set(_program_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MARLO_INSTALL_PROGRAM_DIR}\")
  execute_process(COMMAND \"$<TARGET_FILE:make_samples>\" masters
                          \"${PROJECT_SOURCE_DIR}/resources/masters\" \"\${_program_dir}\"
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR \"writing the folder-structure masters failed: \${_result}\")
  endif()
")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/samples DESTINATION ${CMAKE_INSTALL_DATADIR}/marlo)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/resources/marlo-start.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME marlo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/marlo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/marlo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual is made by the build (target marlo_manual) beside the built program; it is kept with
# the other shared data and reached from the program's folder through a relative link.
set(MARLO_BUILT_MANUAL_DIR ${PROJECT_BINARY_DIR}/src/app/HELP)
set(MARLO_INSTALL_MANUAL_DIR ${CMAKE_INSTALL_DATADIR}/marlo/manual)
file(RELATIVE_PATH MARLO_MANUAL_LINK ${CMAKE_INSTALL_PREFIX}/${MARLO_INSTALL_PROGRAM_DIR}
     ${CMAKE_INSTALL_PREFIX}/${MARLO_INSTALL_MANUAL_DIR})
install(CODE "
  if(NOT EXISTS \"${MARLO_BUILT_MANUAL_DIR}/soft.html\")
    message(FATAL_ERROR \"The manual has not been made: build the target marlo_manual first.\")
  endif()
")
install(DIRECTORY ${MARLO_BUILT_MANUAL_DIR}/ DESTINATION ${MARLO_INSTALL_MANUAL_DIR})
install(CODE "
  set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MARLO_INSTALL_PROGRAM_DIR}/HELP\")
  file(REMOVE_RECURSE \"\${_link}\")
  file(CREATE_LINK \"${MARLO_MANUAL_LINK}\" \"\${_link}\" SYMBOLIC)
  message(STATUS \"Installing: \${_link} -> ${MARLO_MANUAL_LINK}\")
")
