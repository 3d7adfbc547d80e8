# External libraries of the toolbox layer: fontconfig for the font table.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(toolbox PUBLIC PkgConfig::FONTCONFIG)
# cairo for the ports: image surfaces, shapes and text.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(toolbox PUBLIC PkgConfig::CAIRO)
