# find_package(stroven) on the Windows developer kit: the imported target
# stroven::stroven, stroven.dll of the architecture of the program being
# built (x86/ for 32-bit, x64/ for 64-bit), with stroven.h's folder. MinGW
# links it through libstroven.dll.a, MSVC through stroven.lib.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_stroven_arch x64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_stroven_arch x86)
else()
    set(stroven_FOUND FALSE)
    set(stroven_NOT_FOUND_MESSAGE "stroven: no stroven.dll for a ${CMAKE_SIZEOF_VOID_P}-byte pointer (the kit has x86 and x64)")
    return()
endif()
get_filename_component(_stroven_kit "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
include("${_stroven_kit}/${_stroven_arch}/lib/cmake/stroven/stroven-targets.cmake")
if(MSVC)
    get_target_property(_stroven_configurations stroven::stroven IMPORTED_CONFIGURATIONS)
    foreach(_stroven_configuration ${_stroven_configurations})
        set_property(TARGET stroven::stroven PROPERTY IMPORTED_IMPLIB_${_stroven_configuration}
                     "${_stroven_kit}/${_stroven_arch}/lib/stroven.lib")
    endforeach()
endif()
unset(_stroven_arch)
unset(_stroven_kit)
unset(_stroven_configurations)
unset(_stroven_configuration)
