# Compiler cache and a fast linker where the machine has them.
find_program(QM_CCACHE ccache)
if(QM_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${QM_CCACHE}")
endif()

find_program(QM_MOLD mold)
find_program(QM_LLD ld.lld)
if(QM_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(QM_LLD)
  add_link_options(-fuse-ld=lld)
endif()
