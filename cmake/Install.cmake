# Installing Quillaro the way desktop programs are installed (cmake --install,
# any prefix), and its Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(QUILLARO_DESKTOP_ID org.quillaro.Quillaro)
set(QUILLARO_DATADIR ${CMAKE_INSTALL_DATADIR}/quillaro)
set(QUILLARO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillaro)
set(desktop ${PROJECT_SOURCE_DIR}/desktop)

# The program looks for its artwork at ../share/quillaro from its own folder
# (common/resource_path.cpp), and quillaro-start for the sample templates.
file(RELATIVE_PATH bin_to_data ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
if(NOT bin_to_data STREQUAL "../share")
  message(FATAL_ERROR "Quillaro finds its data at ../share from its bin folder; "
                      "CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_DATADIR put it at ${bin_to_data}")
endif()

# The release stated in the AppStream file and the package changelog is this one.
foreach(file ${QUILLARO_DESKTOP_ID}.metainfo.xml changelog)
  file(READ ${desktop}/${file} text)
  string(REGEX MATCH "(release version=\"|quillaro \\()([^\")]+)" newest "${text}")
  if(NOT CMAKE_MATCH_2 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "desktop/${file}: the newest release is ${CMAKE_MATCH_2}, "
                        "not ${PROJECT_VERSION}")
  endif()
endforeach()

install(TARGETS quillaro quillaro-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${desktop}/quillaro-start DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources ${PROJECT_SOURCE_DIR}/examples/Templates
        DESTINATION ${QUILLARO_DATADIR})

install(FILES ${desktop}/${QUILLARO_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop}/${QUILLARO_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
file(GLOB icons ${desktop}/icons/*.png)
foreach(icon ${icons})
  get_filename_component(size ${icon} NAME_WE)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${QUILLARO_DESKTOP_ID}.png)
endforeach()

# Man pages and the changelog, compressed as Debian wants them. quillaro-batch's
# page is made from its --help, so it says what the program does; that runs
# the program, so it happens when installing or packaging, not in every build.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(STATUS "help2man not found: no man page for quillaro-batch "
                 "(apt-get install help2man)")
endif()
set(generated ${CMAKE_CURRENT_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${generated})
set(pages quillaro.1 quillaro-start.1)
set(make_pages)
if(HELP2MAN)
  list(APPEND pages quillaro-batch.1)
  set(make_pages
    COMMAND ${HELP2MAN} --no-info --output=${generated}/quillaro-batch.1
            "--name=put one or more pictures into every template of a folder"
            --include=${desktop}/quillaro-batch.h2m $<TARGET_FILE:quillaro-batch>)
endif()
set(zipped ${generated}/changelog.gz)
foreach(page ${pages})
  list(APPEND zipped ${generated}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${zipped}
  ${make_pages}
  COMMAND ${CMAKE_COMMAND} -E copy ${desktop}/quillaro.1 ${desktop}/quillaro-start.1
          ${desktop}/changelog ${generated}
  COMMAND gzip -9nf ${pages} changelog
  WORKING_DIRECTORY ${generated}
  DEPENDS quillaro-batch ${desktop}/quillaro-batch.h2m ${desktop}/quillaro.1
          ${desktop}/quillaro-start.1 ${desktop}/changelog
  COMMENT "Man pages and changelog")
add_custom_target(quillaro-install-docs DEPENDS ${zipped})
# Made on the way in, by cmake --install and by cpack alike.
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\"
                          --target quillaro-install-docs --config \"\${CMAKE_INSTALL_CONFIG_NAME}\"
                  RESULT_VARIABLE made)
  if(made)
    message(FATAL_ERROR \"the man pages and changelog could not be made\")
  endif()")
list(REMOVE_ITEM zipped ${generated}/changelog.gz)
install(FILES ${zipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz ${desktop}/copyright DESTINATION ${QUILLARO_DOCDIR})

# The Debian package. dpkg-shlibdeps finds the runtime packages (the
# toolkit's among them) from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillaro)
set(CPACK_PACKAGE_VENDOR "The Quillaro developers")
set(CPACK_PACKAGE_CONTACT
    "The Quillaro developers <maintainers@users.noreply.c-seed-4b3e0900.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put one picture into many templates at once")
set(CPACK_PACKAGE_DESCRIPTION
    "A template is an image whose fill area is painted strong red. Quillaro
composes one background picture into every ticked template, so that the red
area shows the picture, and writes one result per template. The menu entry
starts it in the workspace ~/Quillaro, made on the first start with sample
templates. quillaro-batch does the same job from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# View opens the results folder with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Directories that the install makes are masked by the umask; in the package
# they must be 0755.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageDirectoryModes.cmake)
include(CPack)
