# The word segmenter's dictionary and HMM, converted at build time into one table that the
# executable embeds (nothing is read from disk at run time). The data comes from Debian's
# python3-jieba package, a build-time dependency only.
set(VANTLE_SEGMENTER_DATA /usr/lib/python3/dist-packages/jieba CACHE PATH
  "Folder holding dict.txt and finalseg/prob_{start,trans,emit}.py")
set(SEGMENTER_INPUTS
  ${VANTLE_SEGMENTER_DATA}/dict.txt
  ${VANTLE_SEGMENTER_DATA}/finalseg/prob_start.py
  ${VANTLE_SEGMENTER_DATA}/finalseg/prob_trans.py
  ${VANTLE_SEGMENTER_DATA}/finalseg/prob_emit.py)
foreach(input ${SEGMENTER_INPUTS})
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "Segmenter data ${input} is missing (install python3-jieba)")
  endif()
endforeach()
set(SEGMENTER_BIN ${CMAKE_BINARY_DIR}/segmenter/segmenter_table.bin)
set(SEGMENTER_ASM ${CMAKE_BINARY_DIR}/segmenter/segmenter_table.S)
add_custom_command(
  OUTPUT ${SEGMENTER_BIN} ${SEGMENTER_ASM}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/segmenter
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/segmenter_table.py ${SEGMENTER_INPUTS}
          ${SEGMENTER_BIN} ${SEGMENTER_ASM}
  DEPENDS ${SEGMENTER_INPUTS} ${CMAKE_SOURCE_DIR}/cmake/segmenter_table.py
  COMMENT "Converting the word segmenter's dictionary"
  VERBATIM)
# The assembler file only names the table; it must be rebuilt whenever the table changes.
set_source_files_properties(${SEGMENTER_ASM} PROPERTIES OBJECT_DEPENDS ${SEGMENTER_BIN})
target_sources(vantle_core PRIVATE ${SEGMENTER_ASM})
