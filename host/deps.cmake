# External libraries of the host layer: Xerces-C for the settings store, the dynamic
# loader for LoadLibrarySafely.
find_package(XercesC REQUIRED)
target_link_libraries(host PUBLIC XercesC::XercesC ${CMAKE_DL_LIBS})
# Boost.Context's low-level switch for the fibers.
find_package(Boost REQUIRED COMPONENTS context)
target_link_libraries(host PUBLIC Boost::context)
