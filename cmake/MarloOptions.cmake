# Warnings and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
add_compile_definitions(MARLO_VERSION_TEXT="${PROJECT_VERSION}" QT_NO_KEYWORDS)

if(MARLO_SANITIZE AND MARLO_TSAN)
  message(FATAL_ERROR "MARLO_SANITIZE and MARLO_TSAN cannot be combined: the sanitizers exclude each other")
endif()

if(MARLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(MARLO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Sources that only one kind of system builds: x_posix.cpp on Linux, x_win.cpp on Windows.
function(marlo_filter_system_sources var)
  set(_list ${${var}})
  if(WIN32)
    list(FILTER _list EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER _list EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${var} ${_list} PARENT_SCOPE)
endfunction()

# Headers that most files of the layers include, compiled once per target when MARLO_PCH is on.
# The package's build leaves them off, so that a file that misses an include of its own still
# fails there.
set(MARLO_PCH_HEADERS <QString> <QStringList> <QByteArray> <QDir> <QFile> <QFileInfo> <QDateTime>
    <algorithm> <cstdint> <cstring> <functional> <memory> <mutex> <vector>)

# One static library per layer, sources gathered from the layer's folder.
function(marlo_layer_library name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  if(_sources)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    marlo_filter_system_sources(_all)
    add_library(${name} STATIC ${_all})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(MARLO_PCH)
      target_precompile_headers(${name} PRIVATE ${MARLO_PCH_HEADERS})
    endif()
  else()
    # A layer that has no code yet still takes part in the dependency chain.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  endif()
endfunction()

# One test executable per layer, all tests discovered by CTest.
function(marlo_layer_tests name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  marlo_filter_system_sources(_sources)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARGN} marlo_test_common GTest::gmock)
  if(MARLO_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${MARLO_PCH_HEADERS})
  endif()
  # The label names the layer (marlo_core_tests: core), so that a run can pick layers.
  string(REGEX REPLACE "^marlo_(.*)_tests$" "\\1" _layer ${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${_layer})
endfunction()

# Links a layer library to the layers and packages below it, whatever kind of target it is.
function(marlo_layer_link name)
  get_target_property(_type ${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
