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
