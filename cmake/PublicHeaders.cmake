# vellum_public_headers(TARGET FOLDER): gives TARGET an include root that holds
# only src/FOLDER, reached as "FOLDER/x.hpp". The root is a folder of the build
# tree with one symbolic link in it, so a library's users see its own headers
# and nothing else of src/: an include of a library that is not linked fails
# to compile. INTERFACE for header-only libraries, PUBLIC otherwise. A third
# argument names the folder that holds FOLDER when it is not src/ (the
# catalogue builder's rooms: tools/mkcat/discs is reached as "discs/x.hpp").
function(vellum_public_headers target folder)
  set(parent ${PROJECT_SOURCE_DIR}/src)
  if(ARGC GREATER 2)
    set(parent ${ARGV2})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${parent}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# vellum_room_headers(TARGET LIBRARY ROOM HEADER...): TARGET, one room of a
# library split by concern, gets an include root holding "LIBRARY/HEADER" for
# each header of the folder ROOM (beside the calling CMakeLists.txt) and
# nothing else: the library's users include "platform/x.hpp" whichever room
# holds it, and a room sees only the rooms it links.
function(vellum_room_headers target library room)
  set(root ${PROJECT_BINARY_DIR}/include/${library}_${room})
  file(MAKE_DIRECTORY ${root}/${library})
  foreach(header ${ARGN})
    if(NOT IS_SYMLINK ${root}/${library}/${header})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${room}/${header} ${root}/${library}/${header}
           SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
