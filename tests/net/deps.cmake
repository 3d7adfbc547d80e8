# The SOAP client's outside peer: a SOAP 1.1 service made by gSOAP's soapcpp2 from
# tests/net/transport/gsoap/calc.h (Debian's gsoap and libgsoap-dev, scripts/setup).
find_program(SEVENQ_SOAPCPP2 soapcpp2)
find_library(SEVENQ_GSOAP_LIB gsoap)
if(SEVENQ_SOAPCPP2 AND SEVENQ_GSOAP_LIB)
  set(gsoap_src ${CMAKE_CURRENT_SOURCE_DIR}/net/transport/gsoap)
  set(gsoap_gen ${CMAKE_CURRENT_BINARY_DIR}/gsoap_calc)
  file(MAKE_DIRECTORY ${gsoap_gen})
  add_custom_command(
    OUTPUT ${gsoap_gen}/soapC.c ${gsoap_gen}/soapServer.c ${gsoap_gen}/soapH.h ${gsoap_gen}/soapStub.h
           ${gsoap_gen}/calc.nsmap
    COMMAND ${SEVENQ_SOAPCPP2} -c -S -L -x -d ${gsoap_gen} ${gsoap_src}/calc.h
    DEPENDS ${gsoap_src}/calc.h
    COMMENT "soapcpp2 calc.h")
  add_executable(soap_calc_service ${gsoap_src}/calc_service.c ${gsoap_gen}/soapC.c ${gsoap_gen}/soapServer.c)
  target_include_directories(soap_calc_service PRIVATE ${gsoap_gen})
  target_link_libraries(soap_calc_service PRIVATE ${SEVENQ_GSOAP_LIB})
  # Outside code: not ours to sanitise.
  target_compile_options(soap_calc_service PRIVATE -fno-sanitize=all -w)
  target_link_options(soap_calc_service PRIVATE -fno-sanitize=all)
  set_target_properties(soap_calc_service PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SEVENQ_FIXTURES_DIR})
  add_dependencies(${exe} soap_calc_service)
  target_compile_definitions(${exe} PRIVATE SEVENQ_SOAP_CALC_SERVICE="$<TARGET_FILE:soap_calc_service>")
endif()
find_program(SEVENQ_NGINX nginx PATHS /usr/sbin)
if(SEVENQ_NGINX)
  target_compile_definitions(${exe} PRIVATE SEVENQ_NGINX="${SEVENQ_NGINX}")
endif()
