# One static library per subsystem folder. Sources are picked up from the folder
# (and its sub-folders), so adding a module never means editing a build file.
# A folder with no sources yet still gives a target, so the layers can be linked
# in order from the start.
function(kv_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(dir "${PROJECT_SOURCE_DIR}/src/${name}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(target kv_${name})
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS "${dir}/*.h")
    add_library(${target} STATIC ${srcs} ${hdrs})
    # Every folder of the subsystem is on the include path: "kvdb.h", not "db/kvdb.h".
    set(incdirs "${dir}")
    foreach(h IN LISTS hdrs)
      get_filename_component(hd "${h}" DIRECTORY)
      list(APPEND incdirs "${hd}")
    endforeach()
    list(REMOVE_DUPLICATES incdirs)
    target_include_directories(${target} PUBLIC ${incdirs})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_precompile_headers(${target} REUSE_FROM kv_pch)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${dir}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
