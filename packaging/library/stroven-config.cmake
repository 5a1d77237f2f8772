# find_package(stroven): the imported target stroven::stroven, the shared
# library with stroven.h's folder.
include(${CMAKE_CURRENT_LIST_DIR}/stroven-targets.cmake)
