# The application library: start-up, the root, the home shell, the theme and the assets, on top
# of the window-side layers. The host loads it from "data" beside itself and calls its one
# exported entry point; keywell_app_core holds everything but that entry point so tests can
# drive the real root.
set(app_core_sources
    ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/main.h
    ${CMAKE_CURRENT_LIST_DIR}/auth_app.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_app.h
    ${CMAKE_CURRENT_LIST_DIR}/app_shortcuts.cpp ${CMAKE_CURRENT_LIST_DIR}/app_shortcuts.h
    ${CMAKE_CURRENT_LIST_DIR}/app_icon.cpp ${CMAKE_CURRENT_LIST_DIR}/app_icon.h
    ${CMAKE_CURRENT_LIST_DIR}/app_tray.cpp ${CMAKE_CURRENT_LIST_DIR}/app_tray.h
    ${CMAKE_CURRENT_LIST_DIR}/idle_lock.cpp ${CMAKE_CURRENT_LIST_DIR}/idle_lock.h
    ${CMAKE_CURRENT_LIST_DIR}/sign_in_attention.cpp ${CMAKE_CURRENT_LIST_DIR}/sign_in_attention.h
    ${CMAKE_CURRENT_LIST_DIR}/credential_store_wait.cpp
    ${CMAKE_CURRENT_LIST_DIR}/credential_store_wait.h
    ${CMAKE_CURRENT_LIST_DIR}/start_problem.cpp ${CMAKE_CURRENT_LIST_DIR}/start_problem.h
    ${CMAKE_CURRENT_LIST_DIR}/home_shell.cpp ${CMAKE_CURRENT_LIST_DIR}/home_shell.h
    ${CMAKE_CURRENT_LIST_DIR}/theme.cpp ${CMAKE_CURRENT_LIST_DIR}/theme.h
    ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp ${CMAKE_CURRENT_LIST_DIR}/single_instance.h)
keywell_library(NAME keywell_app_core SOURCES ${app_core_sources}
                LINKS keywell_screens keywell_family_core keywell_family_views keywell_family_update keywell_ui keywell_i18n keywell_store
                      Qt6::Widgets Qt6::Svg Qt6::Network QCoro6::Core)
# The catalog and images, as ":/assets/...". An object library, so the resources are linked in
# even though nothing references them by symbol.
qt_add_resources(keywell_app_core keywell_assets PREFIX /assets
                 BASE ${CMAKE_CURRENT_LIST_DIR}/assets
                 FILES ${CMAKE_CURRENT_LIST_DIR}/assets/i18n.json
                       ${CMAKE_CURRENT_LIST_DIR}/assets/app_icon.svg)

add_library(app SHARED ${CMAKE_CURRENT_LIST_DIR}/app_entry.cpp ${CMAKE_CURRENT_LIST_DIR}/app_entry.h)
target_link_libraries(app PRIVATE keywell_app_core)
keywell_warnings(app)
# Placed where the host looks for it: "data" beside the keywell program. Only the entry point is
# exported.
set_target_properties(app PROPERTIES
    OUTPUT_NAME app
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/host/data
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/host/data
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
if(NOT WIN32 AND NOT APPLE)
    # The static layers inside are built with default visibility (tests link them directly), so
    # the version script is what keeps their symbols out of the dynamic table.
    target_link_options(app PRIVATE
        -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/app_exports.map -Wl,-O1)
    set_target_properties(app PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/app_exports.map)
endif()
# The camera library goes beside it, loaded when the first scan opens.
add_dependencies(app keywell_camera)
