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
# The web-service wizard's road test reads the WSDL of the SOAP client's gSOAP service
# (made with the net tests, tests/net/deps.cmake).
if(TARGET soap_calc_service)
  add_dependencies(${exe} soap_calc_service)
  target_compile_definitions(${exe} PRIVATE SEVENQ_SOAP_CALC_WSDL="${CMAKE_CURRENT_BINARY_DIR}/gsoap_calc/calc.wsdl")
endif()
# The plug-in whose area asks the host about itself through the program's exported entries.
sevenq_test_module(design_areaservicesplugin ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/design/AreaServicesPlugin.c)
