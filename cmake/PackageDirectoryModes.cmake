# Run by cpack on the staged files before it packs them: every directory gets
# mode 0755, whatever the umask of whoever runs cpack (a 0700 /usr/share/quillaro
# would hide the artwork from every other user).
execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -type d -exec chmod 0755 {} +
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not set the modes of the staged directories")
endif()
