# The resource compiler 7q-rescomp, its tests, and sevenq_compile_resources().
#
# Include this file from the top-level CMakeLists.txt (anywhere after project()). The
# targets are made at the end of the top-level folder, so that they get the same
# compile and link options as the layers whatever the place of the include.
#
#   sevenq_compile_resources(<output .RSR path> <source files...>)
#
# compiles the sources (relative paths are taken from the calling folder) into the
# output at build time, as part of the default build target.

set(SEVENQ_RESCOMP_DIR ${CMAKE_CURRENT_LIST_DIR})
# Files that sources name in their bodies (the "syntax" body's text): a change to one
# compiles the resources again.
set(SEVENQ_RESCOMP_FILES "${CMAKE_SOURCE_DIR}/resources/List syntax")

function(_sevenq_rescomp_targets)
  if(TARGET 7q-rescomp)
    return()
  endif()
  # Body compilers register themselves; an object library keeps every one of them.
  file(GLOB rescomp_types CONFIGURE_DEPENDS ${SEVENQ_RESCOMP_DIR}/types/*.cpp)
  add_library(rescomp_core OBJECT
    ${SEVENQ_RESCOMP_DIR}/Compiler.cpp
    ${SEVENQ_RESCOMP_DIR}/MacRoman.cpp
    ${rescomp_types}
    ${CMAKE_SOURCE_DIR}/toolbox/ResourceFork.cpp
    ${CMAKE_SOURCE_DIR}/toolbox/TextTables.cpp
    ${CMAKE_SOURCE_DIR}/toolbox/CommandSyntax.cpp)
  target_include_directories(rescomp_core PUBLIC ${CMAKE_SOURCE_DIR})
  # The layout writer replaces files through the host's safe file writer.
  target_link_libraries(rescomp_core PUBLIC host)

  add_executable(7q-rescomp ${SEVENQ_RESCOMP_DIR}/main.cpp)
  target_link_libraries(7q-rescomp PRIVATE rescomp_core)
  set_target_properties(7q-rescomp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

  # The framework's own resources.
  sevenq_compile_resources(${SEVENQ_SHARE_DIR}/Framework.RSR
    ${CMAKE_SOURCE_DIR}/resources/Framework.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Strings.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Dialogs.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Formats.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Storage.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Engine.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Language.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/TextEditors.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Spelling.rsrc.txt)

  # The program's own resources, read by the toolbox start and the global initialisation.
  sevenq_compile_resources(${SEVENQ_SHARE_DIR}/Res7Q.RSR ${CMAKE_SOURCE_DIR}/resources/Program.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/OrderTables.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Preferences.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/EventLog.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Properties.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/FormProperties.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/PropertyList.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Database.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/ImportExport.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Printing.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/QuickReport.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Chart.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Maintenance.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Menus.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Currencies.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Windows.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/MethodEditor.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/ListEditors.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Design.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/Toolbox.rsrc.txt
    ${CMAKE_SOURCE_DIR}/resources/FormWizard.rsrc.txt)

  # The command-syntax resource file: the syntax texts of the commands.
  sevenq_compile_resources(${SEVENQ_SHARE_DIR}/Syntax.RSR ${CMAKE_SOURCE_DIR}/resources/Syntax.rsrc.txt)
  # The command-documentation resource file the Explorer shows beside a command.
  sevenq_compile_resources(${SEVENQ_SHARE_DIR}/CommandDocs.RSR ${CMAKE_SOURCE_DIR}/resources/CommandDocs.rsrc.txt)

  # The international tables are generated from the published code-page mappings.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(intl_source ${CMAKE_BINARY_DIR}/generated/Intl.rsrc.txt)
  add_custom_command(OUTPUT ${intl_source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/resources/make_intl_tables.py ${intl_source}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/make_intl_tables.py
    COMMENT "Generating the international tables"
    VERBATIM)
  sevenq_compile_resources(${SEVENQ_SHARE_DIR}/Intl.RSR ${intl_source})

  if(SEVENQ_TESTS AND TARGET testsupport)
    file(GLOB rescomp_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tools/rescomp/*.cpp)
    if(rescomp_tests)
      add_executable(rescomp_tests ${rescomp_tests})
      set_target_properties(rescomp_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      target_link_libraries(rescomp_tests PRIVATE rescomp_core testsupport GTest::gtest_main)
      add_dependencies(rescomp_tests sevenq_resources_Framework)
      target_compile_definitions(rescomp_tests PRIVATE
        SEVENQ_RESCOMP_SOURCES="${CMAKE_SOURCE_DIR}/resources")
      gtest_discover_tests(rescomp_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _sevenq_rescomp_targets)

function(sevenq_compile_resources output)
  set(sources "")
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${abs})
  endforeach()
  get_filename_component(stem ${output} NAME_WE)
  string(MAKE_C_IDENTIFIER "sevenq_resources_${stem}" target)
  add_custom_command(OUTPUT ${output}
    COMMAND $<TARGET_FILE:7q-rescomp> -o ${output} ${sources}
    DEPENDS 7q-rescomp ${sources} ${SEVENQ_RESCOMP_FILES}
    COMMENT "Compiling resources ${stem}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
