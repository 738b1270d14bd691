# zx_library(<target> [DIRS <subfolders...>] [DEPS <targets...>])
# A library made of every .cpp in the calling folder, or in the named subfolders of it, which
# then are one target split by job (not the other subfolders). A folder with no sources yet
# becomes an interface library, so later code only has to be dropped in.
function(zx_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  set(headers)
  set(dirs ${ARG_DIRS})
  if(NOT dirs)
    set(dirs .)
  endif()
  foreach(dir ${dirs})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB dir_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${dir_sources})
    list(APPEND headers ${dir_headers})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zx_test(<target> [GUI] [RESOURCE_LOCK <name>] LIBS <targets...>)
# One test executable from every .cpp in the calling folder, registered with CTest.
# GUI tests get a QApplication on the offscreen platform, core tests a QCoreApplication.
function(zx_test target)
  cmake_parse_arguments(ARG "GUI" "RESOURCE_LOCK" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE zx_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE zx_test_main_core)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  # RESOURCE_LOCK: the program's tests share something of the machine and run one at a time.
  if(ARG_RESOURCE_LOCK)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
      WORKING_DIRECTORY ${ZX_BIN_DIR})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
      WORKING_DIRECTORY ${ZX_BIN_DIR})
  endif()
endfunction()
