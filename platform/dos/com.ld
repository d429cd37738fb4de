/* A .COM program: one segment, loaded at offset 100h of the program segment
   prefix, with the zero-initialised storage after the image, not in it. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

psp_command_tail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) }
}
