# The record readers', the picture decoder's and the text boxes' model's
# libFuzzer targets (`make fuzz`), built by clang in a build directory of their
# own. Only the store, the record kinds and the text model are compiled: no
# window, no network. fuzz/compat stands in for the <expected> that clang 14
# cannot compile from libstdc++ 12.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (libFuzzer); configure with CXX=clang++-14")
endif()

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)

set(VELMORA_FUZZ_SOURCES
  ${CMAKE_SOURCE_DIR}/src/store/date.cpp
  ${CMAKE_SOURCE_DIR}/src/store/files.cpp
  ${CMAKE_SOURCE_DIR}/src/store/json.cpp
  ${CMAKE_SOURCE_DIR}/src/store/picture.cpp
  ${CMAKE_SOURCE_DIR}/src/store/record_folder.cpp
  ${CMAKE_SOURCE_DIR}/src/editors/content_editor/content_section.cpp
  ${CMAKE_SOURCE_DIR}/src/editors/note_editor/note.cpp
  ${CMAKE_SOURCE_DIR}/src/editors/object_editor/object_instance.cpp
  ${CMAKE_SOURCE_DIR}/src/editors/tags/tag.cpp
  ${CMAKE_SOURCE_DIR}/src/editors/template_editor/template.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/graphemes.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/text_model.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/editing.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/readers.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/pictures.cpp)

set(VELMORA_SANITIZE_FLAGS -fno-sanitize-recover=all -fno-omit-frame-pointer
    -fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/ubsan_ignore.txt)
set(VELMORA_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined ${VELMORA_SANITIZE_FLAGS})
add_library(velmora_fuzz_readers STATIC ${VELMORA_FUZZ_SOURCES})
target_include_directories(velmora_fuzz_readers BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/fuzz/compat)
target_include_directories(velmora_fuzz_readers PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz)
target_include_directories(velmora_fuzz_readers SYSTEM PUBLIC ${RAPIDJSON_INCLUDE_DIR})
# The library's objects get coverage without libFuzzer's main; the programs link it.
target_compile_options(velmora_fuzz_readers PUBLIC -fsanitize=fuzzer-no-link,address,undefined
                       ${VELMORA_SANITIZE_FLAGS})
target_link_libraries(velmora_fuzz_readers PUBLIC PkgConfig::UUID PkgConfig::UTF8PROC)

set(VELMORA_FUZZ_TARGETS)
function(velmora_fuzz_target kind source)
  add_executable(fuzz_${kind} ${source})
  target_compile_definitions(fuzz_${kind} PRIVATE VELMORA_FUZZ_KIND="${kind}")
  target_compile_options(fuzz_${kind} PRIVATE ${VELMORA_FUZZ_FLAGS})
  target_link_options(fuzz_${kind} PRIVATE ${VELMORA_FUZZ_FLAGS})
  target_link_libraries(fuzz_${kind} PRIVATE velmora_fuzz_readers)
  set(VELMORA_FUZZ_TARGETS ${VELMORA_FUZZ_TARGETS} fuzz_${kind} PARENT_SCOPE)
endfunction()
foreach(kind documents templates objects notes tags project_settings editor_settings)
  velmora_fuzz_target(${kind} ${CMAKE_SOURCE_DIR}/fuzz/reader_fuzzer.cpp)
endforeach()
velmora_fuzz_target(pictures ${CMAKE_SOURCE_DIR}/fuzz/picture_fuzzer.cpp)
velmora_fuzz_target(editing ${CMAKE_SOURCE_DIR}/fuzz/editing_fuzzer.cpp)
add_custom_target(fuzz_programs DEPENDS ${VELMORA_FUZZ_TARGETS})
