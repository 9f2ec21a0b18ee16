# The install tree. The program, its data/ folder (app library and camera module) and
# keywell-cli live together in one program folder, because the host finds its library beside
# itself and self-update mirrors a new tree over that folder. KEYWELL_INSTALL_PROGRAM_DIR is
# that folder relative to the prefix: "." gives a relocatable tree (the per-user archive and a
# plain `cmake --install`), a packager sets "lib/tavero-authenticator" and gets links in bin/.
set(KEYWELL_INSTALL_PROGRAM_DIR "." CACHE STRING
    "Folder of the program and its data/ folder, relative to the install prefix")
set(KEYWELL_DESKTOP_EXEC "keywell" CACHE STRING
    "Command of the menu entry (a full path for an install outside PATH)")
include(GNUInstallDirs)

set(program_dir ${KEYWELL_INSTALL_PROGRAM_DIR})
install(TARGETS keywell keywell-cli RUNTIME DESTINATION ${program_dir})
install(TARGETS app keywell_camera
        LIBRARY DESTINATION ${program_dir}/data
        RUNTIME DESTINATION ${program_dir}/data)
if(NOT program_dir STREQUAL ".")
    # Links from bin/ to the program folder, so both commands are on PATH.
    file(RELATIVE_PATH to_program /${CMAKE_INSTALL_BINDIR} /${program_dir})
    foreach(command keywell keywell-cli)
        install(CODE "
            set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${command}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(CREATE_LINK \"${to_program}/${command}\" \"\${link}\" SYMBOLIC)")
    endforeach()
endif()

# Menu entry (with the handler of the family's "olvaauthenticator" links), AppStream data and
# the icon theme, under share/ of the prefix.
set(app_id app.tavero.authenticator)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${app_id}.desktop.in
               ${CMAKE_BINARY_DIR}/packaging/${app_id}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${app_id}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${app_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KEYWELL_APP_ROOT}/assets/app_icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${app_id}.svg)

add_executable(keywell-icon-render ${PROJECT_SOURCE_DIR}/packaging/icon_render.cpp)
target_link_libraries(keywell-icon-render PRIVATE Qt6::Gui Qt6::Svg)
keywell_warnings(keywell-icon-render)
set(icon_pngs)
foreach(size 16 24 32 48 64 128 256 512)
    set(png ${CMAKE_BINARY_DIR}/packaging/icons/${size}/${app_id}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${size}
        COMMAND keywell-icon-render ${KEYWELL_APP_ROOT}/assets/app_icon.svg ${size} ${png}
        DEPENDS keywell-icon-render ${KEYWELL_APP_ROOT}/assets/app_icon.svg
        COMMENT "Icon ${size}x${size}")
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(keywell_icons ALL DEPENDS ${icon_pngs})
