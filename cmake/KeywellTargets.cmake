# Helpers shared by every folder's CMakeLists: warnings and the one-call library and test
# definitions, so that each concern's CMakeLists stays a few lines long.

# Warnings are errors only when asked for (the test command does), so a newer or different
# compiler with new warnings still builds the program. MSVC (and clang-cl) take their own
# spelling of the same level.
function(keywell_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
        if(KEYWELL_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra)
        if(KEYWELL_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

# keywell_library(NAME <target> [SHARED] [SOURCES <files...>] LINKS <deps...>)
# Without SOURCES, the .cpp/.h files of the calling folder (not sub-folders) are the sources.
function(keywell_library)
    cmake_parse_arguments(ARG "SHARED" "NAME" "LINKS;SOURCES" ${ARGN})
    if(ARG_SOURCES)
        set(sources ${ARG_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    if(ARG_SHARED)
        add_library(${ARG_NAME} SHARED ${sources})
    else()
        add_library(${ARG_NAME} STATIC ${sources})
    endif()
    target_include_directories(${ARG_NAME} PUBLIC ${KEYWELL_APP_ROOT})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LINKS})
    keywell_warnings(${ARG_NAME})
endfunction()

# keywell_test(NAME <test> SOURCES <files...> LINKS <deps...> [GUI])
# Every test gets a main that creates the Qt application object (QApplication with GUI, on the
# offscreen platform; QCoreApplication otherwise).
function(keywell_test)
    cmake_parse_arguments(ARG "GUI" "NAME" "SOURCES;LINKS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    if(ARG_GUI)
        set(support keywell_test_support_gui)
    else()
        set(support keywell_test_support)
    endif()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LINKS} ${support})
    keywell_warnings(${ARG_NAME})
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                                TIMEOUT 900)
endfunction()
