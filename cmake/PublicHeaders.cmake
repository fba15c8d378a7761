# vellum_public_headers(TARGET FOLDER): gives TARGET an include root that holds
# only src/FOLDER, reached as "FOLDER/x.hpp". The root is a folder of the build
# tree with one symbolic link in it, so a library's users see its own headers
# and nothing else of src/: an include of a library that is not linked fails
# to compile. INTERFACE for header-only libraries, PUBLIC otherwise.
function(vellum_public_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
