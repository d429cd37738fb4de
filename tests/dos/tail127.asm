; Starts \ALTTOPC.COM with a command tail of 127 characters, the most that
; the program segment prefix holds, and no carriage return after them: the
; count that another program may give through function 4Bh, which no command
; line can type. Ends with the program's exit status.
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah                     ; keep only this program's memory
        int     21h
        jmp     run_alttopc

; The last character of the tail is the last of the destination's name.
tail:
        db      127
        times 127 - 19 db " "
        db      "SOURCE.BIN DEST.BIN"

%include "exec.inc"
