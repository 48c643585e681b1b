# Defines `log4cplus::log4cplus`. It is linked shared, so that the host's configuration reaches the module's loggers.
add_library(log4cplus::log4cplus UNKNOWN IMPORTED)

if(MINGW)
    include(${CMAKE_CURRENT_LIST_DIR}/mingw/log4cplus.cmake)
else()
    find_path(LOG4CPLUS_INCLUDE_DIR log4cplus/logger.h REQUIRED)
    find_library(LOG4CPLUS_LIBRARY log4cplus REQUIRED)
endif()

set_target_properties(log4cplus::log4cplus PROPERTIES
    IMPORTED_LOCATION ${LOG4CPLUS_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${LOG4CPLUS_INCLUDE_DIR}
)
