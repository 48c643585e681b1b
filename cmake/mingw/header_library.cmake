# header_library(TARGET FOLDER): a header-only library of the build machine. Its folder is linked into the build tree,
# because its parent holds the Linux system headers as well.
function(header_library target folder)
    if(TARGET ${target})
        return()
    endif()
    find_file(${folder}_HEADERS ${folder} PATHS /usr/local/include /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/include)
    file(CREATE_LINK ${${folder}_HEADERS} ${PROJECT_BINARY_DIR}/include/${folder} SYMBOLIC)

    add_library(${target} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${target} INTERFACE ${PROJECT_BINARY_DIR}/include)
endfunction()
