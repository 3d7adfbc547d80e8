# External libraries of the host layer: Xerces-C for the settings store, the dynamic
# loader for LoadLibrarySafely.
find_package(XercesC REQUIRED)
target_link_libraries(host PUBLIC XercesC::XercesC ${CMAKE_DL_LIBS})
# Boost.Context's low-level switch for the fibers.
find_package(Boost REQUIRED COMPONENTS context)
target_link_libraries(host PUBLIC Boost::context)
# SDL2 for the display (one window, its input), opened at run time only when a window
# is shown (host/SdlLibrary.h): its header, not its library. Cairo for the screen surface.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED sdl2)
target_include_directories(host SYSTEM PUBLIC ${SDL2_INCLUDE_DIRS})
target_compile_options(host PUBLIC ${SDL2_CFLAGS_OTHER})
pkg_check_modules(HOSTCAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(host PUBLIC PkgConfig::HOSTCAIRO)
# fontconfig, whose configuration the device layer's fonts release at exit.
pkg_check_modules(HOSTFONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(host PUBLIC PkgConfig::HOSTFONTCONFIG)
# The imaging backend's picture formats.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(HOSTCAIROPDF REQUIRED IMPORTED_TARGET cairo-pdf)
target_link_libraries(host PUBLIC PNG::PNG JPEG::JPEG GIF::GIF PkgConfig::HOSTCAIROPDF)
