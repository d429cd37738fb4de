/* The program as the boot sector calls it: its code from 10000h on, `start`
   first, and nothing that a loader would have to run or relocate. */
ENTRY(start)
SECTIONS
{
    . = 0x10000;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss : { bss_start = .; *(.bss .bss.* COMMON) bss_end = .; }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    /DISCARD/ : { *(.eh_frame* .note* .comment) }
}
ASSERT(SIZEOF(.init_array) == 0, "the program may run no constructor")
