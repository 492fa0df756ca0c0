if(VELTRA_FUZZ)
    # Every object carries the fuzzer's coverage; only the fuzz programs link its main. Optimised a little, as
    # libFuzzer's users build: without it every byte of a cleared row is an instrumented call, and a target
    # runs a fifth of the inputs.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined -g -O1)
    add_link_options(-fsanitize=address,undefined)
elseif(VELTRA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# clang warns of other things than the project's compiler: the fuzz build does not stop on them.
if(VELTRA_FUZZ)
    set(veltra_werror "")
else()
    set(veltra_werror -Werror)
endif()

function(veltra_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow ${veltra_werror})
endfunction()

function(veltra_strict_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion ${veltra_werror})
endfunction()

# veltra_add_test(NAME <name> LABEL <unit|widget|sim|slow> SOURCES <files...> [SCREENS <WxH...>])
# A GoogleTest program whose tests ctest knows one by one, labelled with its kind; the subsystem label comes from
# the test folder (set_property(DIRECTORY PROPERTY LABELS <subsystem>)). With SCREENS every test runs once on
# an offscreen screen of each size, named with "@WxH" after it.
function(veltra_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;SCREENS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE veltra_test_support)
    veltra_warnings(${T_NAME})
    # Names come from the suites' name generators, never from a printed parameter (a byte dump for a struct).
    if(NOT T_SCREENS)
        gtest_discover_tests(${T_NAME}
            PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            NO_PRETTY_VALUES
            DISCOVERY_TIMEOUT 60)
    endif()
    foreach(screen IN LISTS T_SCREENS)
        # The test program itself picks the offscreen platform, with a screen of the size given.
        gtest_discover_tests(${T_NAME}
            TEST_SUFFIX "@${screen}"
            PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "VELTRA_TEST_SCREEN=${screen}"
            NO_PRETTY_VALUES
            DISCOVERY_TIMEOUT 60)
    endforeach()
endfunction()
