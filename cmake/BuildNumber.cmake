# Run at build time (cmake -P): writes OUT, a header that defines QUILLMERE_BUILD, the build number
# shown in About and sent in the update check's User-Agent. It is BUILD when that is given (a
# packager's own counter), else "<commits>.<revision>" of the git checkout at SOURCE ("-dirty"
# added while tracked files differ from it), else "unknown". The file is rewritten only when the
# number changes, so that an unchanged checkout rebuilds nothing. It takes no lock in the
# checkout, so that git commands running meanwhile are not refused.
set(number "${BUILD}")
if(number STREQUAL "")
  set(number "unknown")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" rev-list --count HEAD
                    OUTPUT_VARIABLE count RESULT_VARIABLE count_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" rev-parse --short=9 HEAD
                    OUTPUT_VARIABLE revision RESULT_VARIABLE revision_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT count_failed AND NOT revision_failed)
      set(number "${count}.${revision}")
      execute_process(COMMAND "${GIT_EXECUTABLE}" --no-optional-locks -C "${SOURCE}" status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes ERROR_QUIET)
      if(NOT changes STREQUAL "")
        string(APPEND number "-dirty")
      endif()
    endif()
  endif()
endif()
set(text "// Made by cmake/BuildNumber.cmake at build time.\n#pragma once\n#define QUILLMERE_BUILD \"${number}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
