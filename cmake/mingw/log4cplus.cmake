# Debian has no MinGW package of log4cplus, so it is built from the source package and put beside the module.
include(ExternalProject)

set(log4cplus_dir ${PROJECT_BINARY_DIR}/log4cplus)
set(LOG4CPLUS_INCLUDE_DIR ${log4cplus_dir}/include)
set(LOG4CPLUS_LIBRARY ${log4cplus_dir}/lib/liblog4cplus.dll.a)

ExternalProject_Add(log4cplus_build
    PREFIX ${log4cplus_dir}
    SOURCE_DIR ${log4cplus_dir}/source
    DOWNLOAD_COMMAND ${PROJECT_SOURCE_DIR}/tools/windows/fetch log4cplus <SOURCE_DIR>
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
        -DCMAKE_INSTALL_BINDIR=${PROJECT_BINARY_DIR}
        -DUNICODE=OFF
        -DLOG4CPLUS_ENABLE_THREAD_POOL=OFF # a DLL cannot join threads while it is being unloaded
        -DLOG4CPLUS_BUILD_LOGGINGSERVER=OFF
        -DLOG4CPLUS_BUILD_TESTING=OFF
        -DWITH_UNIT_TESTS=OFF
    BUILD_BYPRODUCTS ${LOG4CPLUS_LIBRARY}
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON
)
add_dependencies(log4cplus::log4cplus log4cplus_build)

# An imported target's folders must exist when the build is generated.
file(MAKE_DIRECTORY ${LOG4CPLUS_INCLUDE_DIR})
