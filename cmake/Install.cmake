# What `cmake --install <build> --prefix <prefix>` puts where. The layout is the one the program's
# resource rule expects (platform/resources): <prefix>/bin beside <prefix>/share/quillmere.
#   bin/quillmere, bin/quillmere-render          the program and the developer render command
#   share/quillmere/resources/                   Quillmere's files: resources/ with the scene
#                                                families' shaders and thumbnails (Resources.cmake)
#   share/applications/com.kelda3920.Quillmere.desktop   the application-menu entry
#   share/icons/hicolor/<n>x<n>/apps/, scalable/apps/    its icon
foreach(program quillmere quillmere-render)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/quillmere/resources
        PATTERN "*.py" EXCLUDE)
install(FILES ${QUILL_SCENE_SHADERS} DESTINATION share/quillmere/resources/shaders)
install(FILES ${QUILL_SCENE_THUMBNAILS} DESTINATION share/quillmere/resources/thumbnails)

foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app/quillmere-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME com.kelda3920.Quillmere.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/quillmere.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME com.kelda3920.Quillmere.svg)

# The menu entry starts the installed program by its full path, known only when installing (the
# prefix may be given then); it is written straight to its place.
install(CODE "set(QUILL_DESKTOP_ENTRY_IN \"${PROJECT_SOURCE_DIR}/data/com.kelda3920.Quillmere.desktop.in\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
