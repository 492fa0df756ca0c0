if(VELTRA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

function(veltra_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
endfunction()

function(veltra_strict_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
endfunction()

# veltra_add_test(NAME <name> LABELS <labels...> SOURCES <files...>)
# One GoogleTest executable per test folder; every test is registered with ctest under its labels.
function(veltra_add_test)
    cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE veltra_test_support)
    veltra_warnings(${T_NAME})
    string(REPLACE ";" "\\;" labels "${T_LABELS}")
    gtest_discover_tests(${T_NAME}
        PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
endfunction()
