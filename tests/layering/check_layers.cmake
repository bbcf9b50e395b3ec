# Checks that the folders depend on each other one way only:
#   app -> workflows -> catalogue -> web, json, tags -> text;  cli -> catalogue.
# Every target sees the repository root as its include folder, and some of
# the window's side is header-only, so a wrong arrow would still link: the
# includes are what keeps it true. Also checks that the core (catalogue/)
# and the command line (cli/) name none of the window's controls.
#
#   cmake -DROOT=<repository root> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# The folders each folder may include from, besides itself.
set(allowed_text "")
set(allowed_web "text")
set(allowed_json "text")
set(allowed_tags "text")
set(allowed_catalogue "web;json;tags;text")
set(allowed_workflows "catalogue;web;json;tags;text")
set(allowed_cli "catalogue;web;json;tags;text")
set(allowed_app "workflows;catalogue;web;json;tags;text")
set(layers text web json tags catalogue workflows cli app)

# What only the window's side may name: its controls.
set(control_names "分组框|编辑框|按钮[12]|超级列表框|组合框|单选框|Control::")

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  set(may ${layer} ${allowed_${layer}})
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes ENCODING UTF-8 REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" folder "${line}")
      if(folder IN_LIST layers AND NOT folder IN_LIST may)
        string(APPEND faults "${source}: ${line} (${layer}/ may not depend on ${folder}/)\n")
      endif()
    endforeach()
    if(layer STREQUAL "catalogue" OR layer STREQUAL "cli")
      file(STRINGS "${source}" named ENCODING UTF-8 REGEX "${control_names}")
      foreach(line IN LISTS named)
        string(APPEND faults "${source}: names a control of the window: ${line}\n")
      endforeach()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Layering broken:\n${faults}")
endif()
