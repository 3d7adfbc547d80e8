# The outside plug-in of the gateway tests is written in C against the plug-in header.
target_sources(plugins_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/gateway/OutsidePlugin.c)
# A plug-in for the loader's tests, a real shared object exporting "SevenQPack".
sevenq_test_module(plugins_testplugin ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/plugins/gateway/TestPlugin.c)
# A plug-in with commands, described by a resource file its tests write beside it.
sevenq_test_module(plugins_commandplugin ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/plugins/gateway/CommandPlugin.c)
# A plug-in that works on records through the program's exported entries alone.
sevenq_test_module(plugins_recordplugin ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/plugins/gateway/RecordPlugin.c)
# A plug-in that keeps a resource in the structure's file and comments a method.
sevenq_test_module(plugins_designplugin ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/plugins/gateway/DesignPlugin.c)
add_dependencies(${exe} 7q)
# The fetch runs of the chart open a database the program's way, whose data file
# preferences go through the XML table (net/xml) as in tests/engine/database/DatabaseRunFixture.h.
target_link_libraries(${exe} PRIVATE net)
