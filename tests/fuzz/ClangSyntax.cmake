# Checks that clang, the fuzz build's compiler (tools/fuzz.sh), takes every file of the given targets: the
# normal build with the project's compiler does not notice what only clang rejects. Each file is checked with
# -fsyntax-only and the defines, include paths and standard of its entry in the build's compile commands;
# warning and sanitizer flags are dropped, as the fuzz build stops on no warning and syntax needs no
# sanitizer, and so is GCC's -fcx-limited-range, which clang 14 lacks.
#
#   cmake -DCOMPILE_COMMANDS=<compile_commands.json> -DTARGETS=<target,...> -DCLANG=<clang++> -DNINJA=<ninja>
#         -DWORK=<dir> [-DJOBS=<n>] -P ClangSyntax.cmake
#
# The files are checked by a ninja build of their own in WORK, so a second run checks only what changed.
cmake_minimum_required(VERSION 3.25)

foreach(arg COMPILE_COMMANDS TARGETS CLANG NINJA WORK)
    if(NOT DEFINED ${arg} OR "${${arg}}" STREQUAL "")
        message(FATAL_ERROR "ClangSyntax.cmake needs -D${arg}=...")
    endif()
endforeach()
if(NOT EXISTS "${CLANG}")
    message(FATAL_ERROR "No clang to check the fuzz targets' sources with (${CLANG}): tools/test.sh "
                        "installs it (Debian's clang-14).")
endif()
if(NOT DEFINED JOBS)
    set(JOBS 2)
endif()

string(REPLACE "," ";" targets "${TARGETS}")
foreach(t IN LISTS targets)
    set(files_of_${t} 0)
endforeach()

# Parsing the Qt and standard headers takes most of a file's time, so the headers most files include are read
# once per set of flags into a precompiled header, each where the flags find it. Missing here, a header is
# only parsed more often.
set(common_headers algorithm array cmath cstdint functional optional span string vector
                   QByteArray QDateTime QDir QFile QFileInfo QString QStringList QVariant)
set(prefix "")
foreach(h IN LISTS common_headers)
    string(APPEND prefix "#if __has_include(<${h}>)\n#include <${h}>\n#endif\n")
endforeach()
file(WRITE "${WORK}/common.h.new" "${prefix}")
file(COPY_FILE "${WORK}/common.h.new" "${WORK}/common.h" ONLY_IF_DIFFERENT)

# In a ninja file a path on a build line escapes "$", " " and ":"; a variable's value only "$".
function(ninja_path out value)
    string(REPLACE "$" "$$" value "${value}")
    string(REPLACE " " "$ " value "${value}")
    string(REPLACE ":" "$:" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A response file splits its words as a shell does.
function(response_word out value)
    if(value MATCHES "[ \t\"'\\\\]")
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        set(value "\"${value}\"")
    endif()
    string(REPLACE "$" "$$" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

string(REPLACE "$" "$$" clang "${CLANG}")
string(CONCAT ninja "ninja_required_version = 1.10\n"
              "rule common_headers\n"
              "  command = ${clang} @$out.rsp -x c++-header $in -o $out -MD -MF $out.d\n"
              "  rspfile = $out.rsp\n"
              "  rspfile_content = $flags\n"
              "  deps = gcc\n"
              "  depfile = $out.d\n"
              "rule syntax\n"
              "  command = ${clang} @$out.rsp -include-pch $pch -fsyntax-only -MD -MF $out.d -MT $out $in"
              " && touch $out\n"
              "  rspfile = $out.rsp\n"
              "  rspfile_content = $flags\n"
              "  deps = gcc\n"
              "  depfile = $out.d\n")
set(stamps "")
set(sources "")
set(pch_flag_sets "")

file(READ "${COMPILE_COMMANDS}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON entry GET "${json}" ${i})
    string(JSON command ERROR_VARIABLE no_command GET "${entry}" command)
    if(no_command)
        continue()
    endif()
    string(JSON file GET "${entry}" file)
    separate_arguments(words UNIX_COMMAND "${command}")
    list(POP_FRONT words)
    set(flags "")
    set(pch_flags "")
    set(object "")
    set(take_object FALSE)
    foreach(w IN LISTS words)
        if(take_object)
            set(object "${w}")
            set(take_object FALSE)
        elseif(w STREQUAL "-o")
            set(take_object TRUE)
        elseif(w STREQUAL "-c" OR w STREQUAL "${file}" OR w MATCHES "^-W" OR w MATCHES "^-f(no-)?sanitize"
               OR w STREQUAL "-fcx-limited-range")
            continue()
        else()
            response_word(w "${w}")
            string(APPEND flags " ${w}")
            # The common headers are found without the project's own include paths, which differ by target.
            if(NOT w MATCHES "^-I")
                string(APPEND pch_flags " ${w}")
            endif()
        endif()
    endforeach()
    if(NOT object MATCHES "(^|/)CMakeFiles/([^/]+)\\.dir/")
        continue()
    endif()
    set(target "${CMAKE_MATCH_2}")
    if(NOT target IN_LIST targets)
        continue()
    endif()
    math(EXPR files_of_${target} "${files_of_${target}} + 1")

    # clang takes a precompiled header only with the defines and code generation flags it was made with.
    list(FIND pch_flag_sets "${pch_flags}" pch)
    if(pch EQUAL -1)
        list(LENGTH pch_flag_sets pch)
        list(APPEND pch_flag_sets "${pch_flags}")
        string(APPEND ninja "build common_headers/${pch}.pch: common_headers common.h\n"
                            "  flags =${pch_flags}\n")
    endif()
    set(stamp "${object}.ok")
    list(APPEND stamps "${stamp}")
    list(APPEND sources "${file}")
    ninja_path(stamp_path "${stamp}")
    ninja_path(file_path "${file}")
    string(APPEND ninja "build ${stamp_path}: syntax ${file_path} | common_headers/${pch}.pch\n"
                        "  flags =${flags}\n  pch = common_headers/${pch}.pch\n")
endforeach()

# A target without files means the compile commands came from another build: nothing checked is no pass.
foreach(t IN LISTS targets)
    if(files_of_${t} EQUAL 0)
        message(FATAL_ERROR "${COMPILE_COMMANDS} has no file of the target ${t}.")
    endif()
endforeach()

file(WRITE "${WORK}/build.ninja" "${ninja}")
execute_process(COMMAND "${NINJA}" -C "${WORK}" --quiet -k 0 -j ${JOBS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
list(LENGTH stamps checked)
if(status EQUAL 0)
    message(STATUS "${CLANG} takes all ${checked} files of ${TARGETS}.")
    return()
endif()

# clang's messages name each file already; the list at the end says which ones stop the fuzz build.
set(failed "")
string(REGEX MATCHALL "FAILED: [^\n]*" failures "${out}")
foreach(line IN LISTS failures)
    string(REGEX REPLACE "^FAILED: " "" stamp "${line}")
    string(STRIP "${stamp}" stamp)
    list(FIND stamps "${stamp}" at)
    if(at GREATER_EQUAL 0)
        list(GET sources ${at} stamp)
    endif()
    string(APPEND failed "\n  ${stamp}")
endforeach()
message("${out}")
if(NOT failures)
    message(FATAL_ERROR "ninja could not check the files (${WORK}/build.ninja).")
endif()
message(FATAL_ERROR "${CLANG} rejects these files, so the fuzz build (tools/fuzz.sh) stops:${failed}")
