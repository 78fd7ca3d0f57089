# Keeps the libraries in their order. Run by CTest (the test "layers") as
#   cmake -DSRC=<src folder> -DCORE=<a|b|...> -DGUI=<a|b|...> -DPROGRAM=<main.cpp>
#         -DQT_UPPER=<QtGui include folder|QtWidgets include folder> -P check_layers.cmake
# and fails, naming every offence, when
#   - a source under src/ is in no library (or in both), so nothing builds or checks it;
#   - a file under platform/ includes one of our headers from above platform/;
#   - a file above platform/ other than the program's main includes a Linux implementation
#     (everything else reaches the system through the interfaces in platform/);
#   - a quorvin_core file includes a quorvin_gui header or a Qt Gui/Widgets header.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" core "${CORE}")
string(REPLACE "|" ";" gui "${GUI}")
string(REPLACE "|" ";" qt_upper "${QT_UPPER}")
set(offences)

file(GLOB_RECURSE all RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.h)
foreach(rel IN LISTS all)
    set(in_core FALSE)
    set(in_gui FALSE)
    if("${SRC}/${rel}" IN_LIST core)
        set(in_core TRUE)
    endif()
    if("${SRC}/${rel}" IN_LIST gui)
        set(in_gui TRUE)
    endif()
    if("${SRC}/${rel}" STREQUAL "${PROGRAM}")
        continue()
    endif()
    if(NOT in_core AND NOT in_gui)
        list(APPEND offences "src/${rel} is listed in no library")
    elseif(in_core AND in_gui)
        list(APPEND offences "src/${rel} is listed in both libraries")
    endif()

    file(STRINGS ${SRC}/${rel} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
        if(rel MATCHES "^platform/" AND line MATCHES "\"" AND NOT header MATCHES "^platform/"
           AND EXISTS ${SRC}/${header})
            list(APPEND offences "src/${rel} (platform) includes ${header}")
        endif()
        if(NOT rel MATCHES "^platform/" AND header MATCHES "^platform/linux/")
            list(APPEND offences "src/${rel} includes ${header} (only main wires Linux in)")
        endif()
        if(in_core)
            if(line MATCHES "\"" AND "${SRC}/${header}" IN_LIST gui)
                list(APPEND offences "src/${rel} (quorvin_core) includes ${header} of quorvin_gui")
            endif()
            get_filename_component(base "${header}" NAME)
            foreach(dir IN LISTS qt_upper)
                if(line MATCHES "<" AND (EXISTS ${dir}/${base} OR header MATCHES "^QtGui/|^QtWidgets/"))
                    list(APPEND offences "src/${rel} (quorvin_core) includes <${header}> of Qt Gui/Widgets")
                    break()
                endif()
            endforeach()
        endif()
    endforeach()
endforeach()

if(offences)
    list(JOIN offences "\n  " text)
    message(FATAL_ERROR "Layering:\n  ${text}")
endif()
message(STATUS "Layering: ${SRC} keeps its order")
