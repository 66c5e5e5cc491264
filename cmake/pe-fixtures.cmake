# Small Windows images with a version resource, built with mingw-w64 from
# tests/support/fixtures: the component fixtures of the tests and of the
# sample runtime (no binaries live in the repository).
#
#   zel_pe_fixture(<output> <server|control> <v1> <v2> <v3> <v4>)
#
# server: a program (component_server.c) that registers itself with
# /regserver and sleeps when given seconds; control: a library
# (component_control.c) with DllRegisterServer. The images are x86_64 when
# that compiler exists (the Wine of the build machines runs only those),
# else i686. ZEL_PE_FIXTURES_OK tells whether a compiler was found.

set(_zel_fixture_src ${CMAKE_CURRENT_LIST_DIR}/../tests/support/fixtures)
set(ZEL_PE_FIXTURES_OK FALSE)
foreach(_arch x86_64 i686)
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
