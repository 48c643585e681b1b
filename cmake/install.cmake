# What an engine needs: the module, ulma beside it, and the headers. `find_package(rangeherd)` finds them.
include(GNUInstallDirs)

target_include_directories(rangeherd_headers INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(rangeherd_headers INTERFACE cxx_std_20)
set_target_properties(rangeherd_headers PROPERTIES EXPORT_NAME headers)
set_target_properties(rangeherd PROPERTIES EXPORT_NAME module INSTALL_RPATH $ORIGIN)

set(module_folder ${CMAKE_INSTALL_LIBDIR}/rangeherd)
install(TARGETS rangeherd rangeherd_headers EXPORT rangeherd LIBRARY DESTINATION ${module_folder})
install(FILES $<TARGET_FILE:ulma> DESTINATION ${module_folder})
install(DIRECTORY include/rangeherd TYPE INCLUDE)
install(EXPORT rangeherd NAMESPACE rangeherd:: FILE rangeherd-config.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rangeherd)
