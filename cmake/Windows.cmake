# The Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64-x86_64.cmake) against Qt's base
# modules and libxml2 built by scripts/windows-toolchain; scripts/build-windows passes their folders
# in CMAKE_PREFIX_PATH. Sound goes through winmm, so Qt Multimedia is not needed.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Gui Widgets)
find_package(LibXml2 REQUIRED CONFIG)
enable_language(RC)
# Resources are compiled by the build machine's rcc, which would compress them with zstd; this Qt
# reads zlib only.
set(CMAKE_AUTORCC_OPTIONS --no-zstd)

# Windows 10 and later, whose API the Win32 files use (SetWinEventHook, SHGetKnownFolderPath,
# AttachConsole); UNICODE makes the plain API names the wide ones. The C run-time's localtime_r, which
# DateTime uses as on Linux, is declared only with the POSIX thread-safe functions asked for.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
    _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# The program's folder holds what it needs at run time: Qt's and libxml2's DLLs, the compiler's
# run-time DLLs, and Qt's plug-ins in the sub-folders where Qt looks for them.
get_target_property(KALVORA_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(KALVORA_QT_BIN ${KALVORA_QT_CORE_DLL} DIRECTORY)
get_filename_component(KALVORA_QT_PREFIX ${KALVORA_QT_BIN} DIRECTORY)
get_target_property(KALVORA_XML_DLL LibXml2::LibXml2 IMPORTED_LOCATION_RELEASE)
set(KALVORA_WINDOWS_DLLS
    ${KALVORA_QT_BIN}/Qt6Core.dll ${KALVORA_QT_BIN}/Qt6Gui.dll ${KALVORA_QT_BIN}/Qt6Widgets.dll
    ${KALVORA_QT_BIN}/Qt6Network.dll ${KALVORA_XML_DLL})
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}")
        # The threads library lies beside the target's other libraries, not the compiler's.
        find_file(found_${runtime} ${runtime} PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH REQUIRED)
        set(found ${found_${runtime}})
    endif()
    list(APPEND KALVORA_WINDOWS_DLLS ${found})
endforeach()
# The screen (and the screen-less one the tests use), the native widget style, TLS through the
# system's Schannel.
set(KALVORA_WINDOWS_PLUGINS
    platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
    tls/qschannelbackend.dll)

function(kalvora_windows_programs)
    # kalvora and kalvora-pausefile-w have no console window of their own; kalvora-pausefile and
    # kalvora.com (kalvora_console) are console programs. Each carries the manifest, the icon and the version information
    # (dist/windows/program.rc.in); MinGW's linker adds no manifest of its own, nor does Qt for a
    # plain add_executable.
    set_target_properties(kalvora kalvora-pausefile-w PROPERTIES WIN32_EXECUTABLE ON)
    file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE KALVORA_RC_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
    foreach(program kalvora kalvora-pausefile kalvora-pausefile-w kalvora_console)
        set(KALVORA_RC_NAME ${program})
        set(KALVORA_RC_FILE ${program}.exe)
        if(program STREQUAL kalvora)
            set(KALVORA_RC_DESCRIPTION "Kalvora economic calendar overlay")
        elseif(program STREQUAL kalvora-pausefile)
            set(KALVORA_RC_DESCRIPTION "Kalvora pause file for trading programs")
        elseif(program STREQUAL kalvora_console)
            set(KALVORA_RC_DESCRIPTION "Kalvora from a console")
            set(KALVORA_RC_NAME kalvora)
            set(KALVORA_RC_FILE kalvora.com)
        else()
            set(KALVORA_RC_DESCRIPTION "Kalvora pause file for trading programs, without a console window")
        endif()
        set(KALVORA_RC_ICON ${CMAKE_SOURCE_DIR}/dist/windows/kalvora.ico)
        set(KALVORA_RC_MANIFEST ${CMAKE_SOURCE_DIR}/dist/windows/program.manifest)
        configure_file(${CMAKE_SOURCE_DIR}/dist/windows/program.rc.in
            ${CMAKE_BINARY_DIR}/generated/${program}.rc @ONLY)
        target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/generated/${program}.rc)
        # windres does not see the files the script names: a new icon or manifest rebuilds it.
        set_source_files_properties(${CMAKE_BINARY_DIR}/generated/${program}.rc PROPERTIES
            OBJECT_DEPENDS "${KALVORA_RC_ICON};${KALVORA_RC_MANIFEST}")
    endforeach()

    set(copies)
    foreach(dll ${KALVORA_WINDOWS_DLLS})
        get_filename_component(name ${dll} NAME)
        list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${KALVORA_RUNTIME_DIR}/${name})
    endforeach()
    foreach(plugin ${KALVORA_WINDOWS_PLUGINS})
        get_filename_component(folder ${plugin} DIRECTORY)
        list(APPEND copies
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KALVORA_RUNTIME_DIR}/${folder}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KALVORA_QT_PREFIX}/plugins/${plugin}
                ${KALVORA_RUNTIME_DIR}/${plugin})
    endforeach()
    add_custom_target(kalvora_windows_runtime ALL ${copies}
        COMMENT "Copying the DLLs and Qt plug-ins beside the programs" VERBATIM)
    add_dependencies(kalvora kalvora_windows_runtime)
    add_dependencies(kalvora-pausefile kalvora_windows_runtime)
    add_dependencies(kalvora-pausefile-w kalvora_windows_runtime)
endfunction()
