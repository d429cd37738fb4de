// Program start under MS-DOS. DOS enters a .COM program at 100h with every
// segment register on the program segment prefix and the stack at the top of
// the segment; the compiler's code addresses the stack through ESP, whose
// upper half DOS leaves undefined, and expects the storage after the image
// to be zero.
#include "translator/translator.hpp"

asm(R"(
    .section .startup, "ax", @progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    call start_program
)");

// Called from the assembly above only, which the compiler cannot see.
extern "C" [[noreturn, gnu::used]] void start_program()
{
    run_program();
}
