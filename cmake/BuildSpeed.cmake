# Compiler cache, a fast linker, and unity batches that build the same in every checkout.

# The cache must hit when the same commit is built in another folder (CI clones main afresh each
# run): paths below the source root are rewritten relative to the build folder, and the precompiled
# header may be used and made through the cache. The inode cache keeps each file's hash by inode
# and time, so the 100 MB precompiled header is hashed once per build instead of once per compiler
# call (a hit cost two seconds without it).
find_program(QM_CCACHE ccache)
if(QM_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_INODECACHE=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${QM_CCACHE})
endif()

find_program(QM_MOLD mold)
find_program(QM_LLD ld.lld)
if(QM_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(QM_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# qm_unity_build(<target> <batch size>)
# Compiles the target's own .cpp files in batches, like CMake's UNITY_BUILD, but the batch files
# include their sources by relative path: CMake's batches name absolute paths, which differ from
# checkout to checkout and so never hit the compiler cache. A batch file is rewritten only when its
# content changes. Sources marked SKIP_UNITY_BUILD_INCLUSION or GENERATED are compiled alone.
function(qm_unity_build target batch_size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batched)
  set(batch_files)
  set(content "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_source_file_property(skip "${path}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated "${path}" GENERATED)
    if(skip OR generated)
      continue()
    endif()
    file(RELATIVE_PATH relative "${batch_dir}" "${path}")
    string(APPEND content "#include \"${relative}\"\n")
    list(APPEND batched "${path}")
    math(EXPR count "${count} + 1")
    if(count EQUAL batch_size)
      _qm_write_unity_batch("${batch_dir}" ${index} "${content}" batch_files)
      math(EXPR index "${index} + 1")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    _qm_write_unity_batch("${batch_dir}" ${index} "${content}" batch_files)
  endif()
  if(batched)
    # The sources stay in the target for AUTOMOC and AUTOUIC, which scan them, but are compiled
    # only through the batches. The property holds for the whole folder: a source that another
    # target compiles alone must be marked SKIP_UNITY_BUILD_INCLUSION.
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batch_files})
  endif()
endfunction()

function(_qm_write_unity_batch batch_dir index content files_var)
  set(file "${batch_dir}/unity_${index}.cpp")
  file(WRITE "${file}.new" "// Generated: one compiler run for several sources.\n${content}")
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
  set(${files_var} ${${files_var}} "${file}" PARENT_SCOPE)
endfunction()
