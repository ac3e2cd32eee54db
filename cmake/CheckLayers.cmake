# Checks that no source file includes a header from a folder above its own: each folder may include
# only the folders listed for it (itself included), which are the folders below it. The list runs from
# the bottom up. Run as a test: cmake -DSOURCE_DIR=... -P this file.
cmake_minimum_required(VERSION 3.25)
set(layers
    "platform:platform"
    "news:news,platform"
    "pausefile:pausefile,news,platform"
    "alarms:alarms,news,platform"
    "settings:settings,news,platform"
    "layout:layout,news,platform"
    "session:session,settings,alarms,pausefile,news,platform"
    "desktop:desktop,news,platform"
    "overlay:overlay,session,layout,pausefile,alarms,settings,desktop,news,platform"
    "mainwindow:mainwindow,overlay,session,layout,pausefile,alarms,settings,desktop,news,platform"
    "app:app,mainwindow,overlay,session,layout,pausefile,alarms,settings,desktop,news,platform"
    "service:service,session,settings,alarms,pausefile,news,platform"
)
set(folders)
foreach(layer ${layers})
    string(REPLACE ":" ";" fields "${layer}")
    list(GET fields 0 folder)
    list(APPEND folders ${folder})
endforeach()

set(failures 0)
foreach(layer ${layers})
    string(REPLACE ":" ";" fields "${layer}")
    list(GET fields 0 folder)
    list(GET fields 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
    file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        message(SEND_ERROR "${folder}/ holds no sources")
        math(EXPR failures "${failures} + 1")
    endif()
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^#include \"[a-z]+/")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" included "${line}")
            if(included IN_LIST folders AND NOT included IN_LIST allowed)
                file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
                message(SEND_ERROR "${name} includes from ${included}/, a folder above ${folder}/: ${line}")
                math(EXPR failures "${failures} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} includes cross the layers")
endif()
message(STATUS "every include stays within its layer")
