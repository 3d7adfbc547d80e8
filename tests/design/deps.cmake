# The ODBC login through the program's own form connects to an SQLite data source
# (libsqliteodbc, scripts/setup).
find_file(SEVENQ_SQLITE_ODBC_DRIVER libsqlite3odbc.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc NO_DEFAULT_PATH)
if(SEVENQ_SQLITE_ODBC_DRIVER)
  target_compile_definitions(${exe} PRIVATE SEVENQ_SQLITE_ODBC_DRIVER="${SEVENQ_SQLITE_ODBC_DRIVER}")
endif()
# The ODBC import from the menu reads its outside table from an SQLite file the test writes.
find_package(SQLite3 REQUIRED)
target_link_libraries(${exe} PRIVATE SQLite::SQLite3)
# The plug-in whose routine serves the plug-in areas of a stored form.
sevenq_test_module(design_areaplugin ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/design/AreaPlugin.c)
