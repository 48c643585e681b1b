# How all of our own code is compiled: link `rangeherd_options`.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# The module, its libraries and the programs lie side by side.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

add_library(rangeherd_options INTERFACE)
target_include_directories(rangeherd_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(rangeherd_options INTERFACE
    -Wall -Wextra -Wconversion -Wshadow
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict> # g++ 12 reports it for plain string concatenation
    $<$<BOOL:${RANGEHERD_WERROR}>:-Werror>
    -fno-semantic-interposition
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= # assertion messages name files from the project's root
)

if(RANGEHERD_SANITIZE)
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(rangeherd_options INTERFACE ${sanitizers} -fno-omit-frame-pointer)
    target_compile_definitions(rangeherd_options INTERFACE _GLIBCXX_ASSERTIONS)
    target_link_options(rangeherd_options INTERFACE ${sanitizers})
endif()

# The fuzzer follows the coverage of all of our code, the module's above all.
if(RANGEHERD_FUZZ)
    target_compile_options(rangeherd_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
