# One place for the compiler settings every target of the project gets.

set(SALVIA_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND SALVIA_WARNINGS -Wnull-dereference)
else()
    # g++ 12 reports null dereferences and overlapping copies inside libstdc++'s own inlined
    # code once optimisation is on (GCC bug 105329 and its kin); clang checks ours.
    list(APPEND SALVIA_WARNINGS -Wno-restrict)
endif()

set(SALVIA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

function(salvia_set_options target)
    target_compile_options(${target} PRIVATE ${SALVIA_WARNINGS})
    if(SALVIA_SANITIZE)
        target_compile_options(${target} PRIVATE ${SALVIA_SANITIZER_FLAGS})
        target_link_options(${target} PRIVATE ${SALVIA_SANITIZER_FLAGS})
    endif()
endfunction()

# salvia_library(name SOURCES... [DEPENDS libs...]) builds src/<name> as salvia::<name>.
function(salvia_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;SYSTEM_LIBS" ${ARGN})
    add_library(salvia_${name} STATIC ${ARG_SOURCES})
    add_library(salvia::${name} ALIAS salvia_${name})
    target_include_directories(salvia_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(salvia_${name} PUBLIC ${ARG_DEPENDS} ${ARG_SYSTEM_LIBS})
    salvia_set_options(salvia_${name})
endfunction()

# salvia_test(name SOURCES... DEPENDS libs...) builds one GoogleTest program.
function(salvia_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    salvia_set_options(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "SALVIA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
