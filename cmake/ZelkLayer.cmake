# zelk_layer(<name> <folder below src/> [DEPENDS <layer or target>...] [EXCLUDE <file>...])
#
# Builds every .cpp below src/<folder> into the static library zelk_<name>.
# Its headers are included as "<folder>/file.h" through an include root of
# its own in the build tree, which holds a link to that folder and nothing
# else; a layer reaches another layer's headers only by naming it (or a layer
# that names it) in DEPENDS.  DEPENDS takes layer names (engine, scalar, ...)
# or other targets (imported libraries).  EXCLUDE names files of the folder
# that belong to no library (an executable's main).
set_property(GLOBAL PROPERTY ZELK_LAYER_FOLDERS "")

function(zelk_layer name folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "" "DEPENDS;EXCLUDE")
  set(source_dir ${CMAKE_SOURCE_DIR}/src/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${source_dir}/*.cpp)
  foreach(excluded ${LAYER_EXCLUDE})
    list(REMOVE_ITEM sources ${source_dir}/${excluded})
  endforeach()

  set(include_root ${CMAKE_BINARY_DIR}/layers/${name})
  get_filename_component(link_parent ${include_root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${source_dir} ${include_root}/${folder} SYMBOLIC)

  set(dependencies "")
  foreach(dependency ${LAYER_DEPENDS})
    if(TARGET zelk_${dependency})
      list(APPEND dependencies zelk_${dependency})
    else()
      list(APPEND dependencies ${dependency})
    endif()
  endforeach()

  if(sources)
    add_library(zelk_${name} STATIC ${sources})
    target_include_directories(zelk_${name} PUBLIC ${include_root})
    target_link_libraries(zelk_${name} PUBLIC ${dependencies})
    if(ZELK_PCH)
      target_precompile_headers(zelk_${name} PRIVATE ${ZELK_PCH_HEADERS})
    endif()
  else()
    add_library(zelk_${name} INTERFACE)
    target_include_directories(zelk_${name} INTERFACE ${include_root})
    target_link_libraries(zelk_${name} INTERFACE ${dependencies})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELK_LAYER_FOLDERS ${source_dir})
endfunction()

# Fails the configuration when a source file below src/ lies in no layer: a
# new folder must be listed with zelk_layer.
function(zelk_check_every_source_in_a_layer)
  get_property(folders GLOBAL PROPERTY ZELK_LAYER_FOLDERS)
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp
       ${CMAKE_SOURCE_DIR}/src/*.h)
  foreach(file ${all_sources})
    set(found FALSE)
    foreach(folder ${folders})
      string(FIND "${file}" "${folder}/" position)
      if(position EQUAL 0)
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${file} lies in no layer: list its folder with zelk_layer in CMakeLists.txt")
    endif()
  endforeach()
endfunction()
