# NASM's options for the DOS programs and the tests' 8086 fixtures, which are
# flat binaries (-f bin). NASM 2.16.02 and later warn of every 16-bit
# absolute reference from one section to another (reloc-abs-word): in an
# object file a linker could move the sections apart, but a flat binary has
# no linker, NASM places every section itself and writes each address whole,
# so the warning can tell of nothing here and is turned off where this NASM
# knows it. An older NASM refuses the option, as a name it does not know.
if(NOT DEFINED nasm_flat_binary_options AND NASM)
  set(nasm_flat_binary_options)
  execute_process(COMMAND ${NASM} -h OUTPUT_VARIABLE nasm_help ERROR_VARIABLE nasm_help)
  if(nasm_help MATCHES "reloc-abs-word")
    set(nasm_flat_binary_options -w-reloc-abs-word)
  endif()
endif()
