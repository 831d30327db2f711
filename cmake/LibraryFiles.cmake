# quill_library_files(DIR CANDIDATES OUT): of CANDIDATES (files below DIR),
# those that belong to the library of DIR: files in DIR and in its
# subfolders, but not in tests/, fuzz/ or main/ (tests and programs are built
# apart) nor in a subfolder that is a library of its own (one with a
# CMakeLists.txt). Shared by the build (cmake/Quill.cmake) and the layering
# check (cmake/CheckLayering.cmake), so that both see the same files.
function(quill_library_files dir candidates out)
  set(files "")
  foreach(file ${candidates})
    file(RELATIVE_PATH relative ${dir} ${file})
    get_filename_component(subfolder ${relative} DIRECTORY)
    set(own TRUE)
    while(subfolder)
      get_filename_component(leaf ${subfolder} NAME)
      if(leaf MATCHES "^(tests|fuzz|main)$" OR EXISTS ${dir}/${subfolder}/CMakeLists.txt)
        set(own FALSE)
      endif()
      get_filename_component(subfolder ${subfolder} DIRECTORY)
    endwhile()
    if(own)
      list(APPEND files ${file})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
