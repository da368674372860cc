# GoogleTest for the test executables, and orvancom_add_gtest(target) to register one with CTest.
#
# On Linux the system's GoogleTest is used and every test case becomes a CTest test of its own. A Windows
# build compiles GoogleTest from Debian's sources (package googletest) with the cross compiler, and each
# test executable is one CTest test, run through CMAKE_CROSSCOMPILING_EMULATOR (Wine, see scripts/build):
# listing the cases would start Wine once more per executable at build time.
if(CMAKE_CROSSCOMPILING)
    set(ORVANCOM_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${ORVANCOM_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

function(orvancom_add_gtest target)
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
        set_tests_properties(${target} PROPERTIES TIMEOUT 600)
    else()
        gtest_discover_tests(${target} ${ARGN})
    endif()
endfunction()
