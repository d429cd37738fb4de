; Starts C:\ALTTOPC.COM with a command tail of 127 characters, the most that
; the program segment prefix holds, and no carriage return after them: the
; count that another program may give through function 4Bh, which no command
; line can type. Ends with the program's exit status.
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah                     ; keep only this program's memory
        int     21h
        mov     [parameters.tail + 2], cs
        mov     [parameters.first_fcb + 2], cs
        mov     [parameters.second_fcb + 2], cs
        mov     dx, program
        mov     bx, parameters
        mov     ax, 4B00h                   ; load and run
        int     21h
        mov     bx, cs                      ; DOS 2 keeps no register but CS:IP
        mov     ds, bx
        mov     ss, bx
        mov     sp, stack_top
        mov     al, 0FFh
        jc      .end
        mov     ah, 4Dh                     ; the program's exit status
        int     21h
.end:
        mov     ah, 4Ch
        int     21h

program:
        db      "C:\ALTTOPC.COM", 0
; The last character of the tail is the last of the destination's name.
tail:
        db      127
        times 127 - 19 db " "
        db      "SOURCE.BIN DEST.BIN"
fcb:
        times 37 db 0
parameters:
        dw      0                           ; this program's environment
.tail:
        dw      tail, 0
.first_fcb:
        dw      fcb, 0
.second_fcb:
        dw      fcb, 0
        align   2
        times 256 db 0
stack_top:
image_end:
