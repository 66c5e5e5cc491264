# Windows resources of zelname.exe: version information from the project
# version and the application manifest. Included by app/CMakeLists.txt after
# the zelname target (a WIN32, i.e. GUI-subsystem, executable) exists.
enable_language(RC)

set(_zel_patch "${PROJECT_VERSION_PATCH}")
set(_zel_tweak "${PROJECT_VERSION_TWEAK}")
if(NOT _zel_patch)
  set(_zel_patch 0)
endif()
if(NOT _zel_tweak)
  set(_zel_tweak 0)
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/zelname_version.h CONTENT
"#define ZEL_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}
#define ZEL_VERSION_MINOR ${PROJECT_VERSION_MINOR}
#define ZEL_VERSION_PATCH ${_zel_patch}
#define ZEL_VERSION_TWEAK ${_zel_tweak}
#define ZEL_VERSION_TEXT \"${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${_zel_patch}.${_zel_tweak}\"
")

target_sources(zelname PRIVATE ${CMAKE_CURRENT_LIST_DIR}/zelname.rc)
# windres finds the generated header and the manifest through -I.
target_include_directories(zelname PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/zelname.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/zelname.exe.manifest;${CMAKE_CURRENT_BINARY_DIR}/zelname_version.h")
