# pixgrub_add_library(NAME SOURCES src... HEADERS header... [DEPENDS lib...])
#
# A static library whose include directory holds its own headers and nothing else, each
# linked in from the source tree under its usual name ("render/renderer.h"). A module then
# sees exactly the headers of the libraries it links: DEPENDS are public, so their headers
# come along with them, and nothing else of src/ does.
function(pixgrub_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPENDS" ${ARGN})
  set(include_dir ${PROJECT_BINARY_DIR}/include/${name})
  # Rebuilt on every configure, so that a header dropped from the list is gone too.
  file(REMOVE_RECURSE ${include_dir})
  foreach(header IN LISTS ARG_HEADERS)
    get_filename_component(source ${header} ABSOLUTE)
    file(RELATIVE_PATH public_name ${PROJECT_SOURCE_DIR}/src ${source})
    get_filename_component(public_dir ${include_dir}/${public_name} DIRECTORY)
    file(MAKE_DIRECTORY ${public_dir})
    file(CREATE_LINK ${source} ${include_dir}/${public_name} SYMBOLIC)
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_HEADERS})
  target_include_directories(${name} PUBLIC ${include_dir})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()
