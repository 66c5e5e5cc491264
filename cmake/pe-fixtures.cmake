# Small Windows images with a version resource, built with mingw-w64 from
# tests/support/fixtures: the component fixtures of the tests and of the
# sample runtime (no binaries live in the repository).
#
#   zel_pe_fixture(<output> <server|control> <v1> <v2> <v3> <v4>)
#
# server: a program (component_server.c) that registers itself with
# /regserver and sleeps when given seconds; control: a library
# (component_control.c) with DllRegisterServer. The images have the
# architecture of the Windows build this machine runs under Wine
# (ZEL_PE_PREFERRED_ARCH), or the other one when only that compiler exists.
# ZEL_PE_FIXTURES_OK tells whether a compiler was found.

set(_zel_fixture_src ${CMAKE_CURRENT_LIST_DIR}/../tests/support/fixtures)
set(ZEL_PE_FIXTURES_OK FALSE)
# The architecture of the Windows build that this machine tests under Wine
# (its prefixes load only images of their own architecture).
if(NOT DEFINED CACHE{ZEL_PE_PREFERRED_ARCH})
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh --build
                  OUTPUT_VARIABLE _wine_build OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE _wine_result)
  if(NOT _wine_result EQUAL 0 OR NOT _wine_build MATCHES "^(i686|x86_64)$")
    set(_wine_build x86_64)
  endif()
  set(ZEL_PE_PREFERRED_ARCH ${_wine_build} CACHE STRING
      "Architecture of the generated component images (i686 or x86_64)")
endif()
set(_zel_archs x86_64 i686)
if(ZEL_PE_PREFERRED_ARCH STREQUAL "i686")
  set(_zel_archs i686 x86_64)
endif()
foreach(_arch ${_zel_archs})
  find_program(ZEL_PE_${_arch}_GCC NAMES ${_arch}-w64-mingw32-gcc-win32 ${_arch}-w64-mingw32-gcc)
  find_program(ZEL_PE_${_arch}_WINDRES NAMES ${_arch}-w64-mingw32-windres)
  if(ZEL_PE_${_arch}_GCC AND ZEL_PE_${_arch}_WINDRES)
    set(ZEL_PE_GCC ${ZEL_PE_${_arch}_GCC})
    set(ZEL_PE_WINDRES ${ZEL_PE_${_arch}_WINDRES})
    set(ZEL_PE_ARCH ${_arch})
    set(ZEL_PE_FIXTURES_OK TRUE)
    break()
  endif()
endforeach()

function(zel_pe_fixture output kind v1 v2 v3 v4)
  get_filename_component(_dir ${output} DIRECTORY)
  get_filename_component(_stem ${output} NAME_WE)
  set(_res ${_dir}/${_stem}_res.o)
  if(kind STREQUAL "server")
    set(_source ${_zel_fixture_src}/component_server.c)
    set(_flags "")
  else()
    set(_source ${_zel_fixture_src}/component_control.c)
    # Only the library's own entry: no C runtime start-up is needed.
    set(_entry DllMain)
    if(ZEL_PE_ARCH STREQUAL "i686")
      set(_entry _DllMain@12)
    endif()
    set(_flags -shared -nostartfiles -Wl,--entry,${_entry} -Wl,--kill-at)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${ZEL_PE_WINDRES} -O coff -DZEL_V1=${v1} -DZEL_V2=${v2} -DZEL_V3=${v3} -DZEL_V4=${v4}
            -i ${_zel_fixture_src}/component.rc -o ${_res}
    COMMAND ${ZEL_PE_GCC} -O2 -s ${_flags} -o ${output} ${_source} ${_res}
    DEPENDS ${_source} ${_zel_fixture_src}/component.rc
    COMMENT "Building the fixture ${_stem} (${v1}.${v2}.${v3}.${v4})"
    VERBATIM)
endfunction()
