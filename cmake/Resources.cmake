# The resource folder the programs read (platform/resources/Resources.h): the files of resources/,
# with every scene family's shaders and thumbnails (quill_scene_family) gathered into its shaders/
# and thumbnails/ beside the shared ones, under their own names. Programs look each file up by
# that flat name, wherever its source is kept.
#
# The build tree has the folder where an install puts it, <build>/share/quillmere/resources, so
# that every program the build makes finds it by the same rule as an installed one. It is made of
# links to the sources: one per entry of resources/, and in shaders/ and thumbnails/ one per file,
# so that an edited shader counts at the next start, without a build. Links are made only when
# missing or wrong, so that programs running while the build is configured again never find a
# file gone; links whose source is gone are removed. cmake/Install.cmake copies the same files.

set(QUILL_GATHERED_RESOURCES shaders thumbnails)
get_property(QUILL_SCENE_SHADERS GLOBAL PROPERTY QUILL_SCENE_SHADERS)
get_property(QUILL_SCENE_THUMBNAILS GLOBAL PROPERTY QUILL_SCENE_THUMBNAILS)

# quill_resource_link(<link> <source>): <link> made a symbolic link to <source> unless it is one.
function(quill_resource_link link source)
  set(now "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} now)
  endif()
  if(NOT now STREQUAL source)
    file(CREATE_LINK ${source} ${link} RESULT result SYMBOLIC)
    if(result)
      message(WARNING "could not link ${link}: ${result}")
    endif()
  endif()
endfunction()

# quill_resource_links(<folder> <sources...>): a link in <folder> to each source under the
# source's own name, and no other link there. Two sources of one name are an error.
function(quill_resource_links folder)
  if(IS_SYMLINK ${folder})
    file(REMOVE ${folder})  # the link alone, never what it points to
  endif()
  file(MAKE_DIRECTORY ${folder})
  set(names "")
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    list(FIND names ${name} other)
    if(other GREATER -1)
      list(GET ARGN ${other} other)
      message(FATAL_ERROR "${source} and ${other} would both be ${folder}/${name}")
    endif()
    list(APPEND names ${name})
    quill_resource_link(${folder}/${name} ${source})
  endforeach()
  file(GLOB present LIST_DIRECTORIES true RELATIVE ${folder} ${folder}/*)
  foreach(name ${present})
    if(IS_SYMLINK ${folder}/${name} AND NOT name IN_LIST names)
      file(REMOVE ${folder}/${name})
    endif()
  endforeach()
endfunction()

set(_resources ${CMAKE_BINARY_DIR}/share/quillmere/resources)
file(GLOB _entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/resources/*)
set(_whole "")
foreach(_entry ${_entries})
  get_filename_component(_name ${_entry} NAME)
  if(NOT _name IN_LIST QUILL_GATHERED_RESOURCES)
    list(APPEND _whole ${_entry})
  endif()
endforeach()
quill_resource_links(${_resources} ${_whole})
foreach(_kind ${QUILL_GATHERED_RESOURCES})
  string(TOUPPER ${_kind} _list)
  file(GLOB _shared CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/${_kind}/*)
  quill_resource_links(${_resources}/${_kind} ${_shared} ${QUILL_SCENE_${_list}})
endforeach()
