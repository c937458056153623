# Helpers that place targets into the application tree with relative run paths, so the build
# tree and an installed copy are both portable.

# A shared library that programs and plugins link (the core library and its peers).
function(pxb_add_shared_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${PXB_APP_DIR}"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    CXX_VISIBILITY_PRESET default)
  install(TARGETS ${name} LIBRARY DESTINATION "${PXB_INSTALL_DIR}")
endfunction()

# A program of the application tree (main program, editors, headless converter).
function(pxb_add_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${PXB_APP_DIR}"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} RUNTIME DESTINATION "${PXB_INSTALL_DIR}")
endfunction()

# A plugin library: plugins/<name>.so, no "lib" prefix, finding the core library one level up.
function(pxb_add_plugin name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${PXB_PLUGIN_DIR}"
    BUILD_RPATH "$ORIGIN/.."
    INSTALL_RPATH "$ORIGIN/.."
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
  install(TARGETS ${name} LIBRARY DESTINATION "${PXB_INSTALL_DIR}/plugins")
endfunction()

# A GoogleTest executable registered with CTest. Tests find the application tree through the
# environment variable PXB_APP_DIR (also compiled in as PXB_APP_DIR_BUILD) and the sources
# through the compiled-in PXB_SOURCE_DIR.
function(pxb_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE PXB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PXB_APP_DIR_BUILD="${PXB_APP_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PXB_APP_DIR=${PXB_APP_DIR}")
endfunction()

# Fails the configuration when one of the given targets reaches Qt Widgets through its links, as
# a library it links or one linked by those in turn. The engine is shared by the window and by
# pixbrook-batch on machines without a window system, so it must never grow a widget dependency.
function(pxb_forbid_widgets)
  foreach(target IN LISTS ARGN)
    set(pending ${target})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      # "$<LINK_ONLY:Qt6::Widgets>" and the like name the library inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" current "${current}")
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${current}")
      if(current MATCHES "^Qt[0-9]*::(Widgets|OpenGLWidgets)$")
        message(FATAL_ERROR "${target} links ${current}: code shared with pixbrook-batch must not "
                            "depend on the window system; put the widgets in a ui/ target")
      endif()
      if(NOT TARGET "${current}")
        continue()
      endif()
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(links "${current}" ${property})
        if(links)
          list(APPEND pending ${links})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
