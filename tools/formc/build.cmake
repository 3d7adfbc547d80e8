# The form compiler 7q-formc and the forms it adds to the program's resource file.
#
# Include this file from the top-level CMakeLists.txt after the layers. The forms of
# resources/*.forms.txt are compiled with the form resource's own writer (it links
# the program's libraries) into the program's resource file once the resource
# compiler has made it; the program and the tests are built after them.

add_executable(7q-formc ${CMAKE_SOURCE_DIR}/tools/formc/main.cpp)
target_link_libraries(7q-formc PRIVATE ${SEVENQ_LINKED_LAYERS})
set_target_properties(7q-formc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

file(GLOB SEVENQ_FORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.forms.txt)
if(SEVENQ_FORM_SOURCES)
  set(stamp ${CMAKE_BINARY_DIR}/generated/Res7Q.forms.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    # A sanitized build's leak check knows the font libraries' caches that live to exit.
    COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp
            $<TARGET_FILE:7q-formc> -o ${SEVENQ_SHARE_DIR}/Res7Q.RSR ${SEVENQ_FORM_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS 7q-formc ${SEVENQ_FORM_SOURCES} ${SEVENQ_SHARE_DIR}/Res7Q.RSR
    COMMENT "Compiling the program's forms"
    VERBATIM)
  add_custom_target(sevenq_forms_Res7Q ALL DEPENDS ${stamp})
  add_dependencies(sevenq_forms_Res7Q sevenq_resources_Res7Q)
  add_dependencies(7q sevenq_forms_Res7Q)
endif()
