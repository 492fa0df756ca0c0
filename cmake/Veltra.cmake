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

# veltra_add_test(NAME <name> LABEL <unit|widget|sim|slow> SOURCES <files...>)
# A GoogleTest program whose tests ctest knows one by one, labelled with its kind; the subsystem label comes from
# the test folder (set_property(DIRECTORY PROPERTY LABELS <subsystem>)).
function(veltra_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE veltra_test_support)
    veltra_warnings(${T_NAME})
    gtest_discover_tests(${T_NAME}
        PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
endfunction()
