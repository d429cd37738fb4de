; Starts C:\ALTTOPC.COM SOURCE.BIN DEST.BIN with about 3 KiB of memory, less
; than its buffers need: it allocates all the memory it may but that much
; first, as a resident program would. Ends with the program's exit status.
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah                     ; keep only this program's memory
        int     21h
        mov     bx, 0FFFFh
        mov     ah, 48h                     ; fails, and tells the largest block
        int     21h
        sub     bx, 3 * 1024 / 16           ; what the program is left
        mov     ah, 48h
        int     21h
        mov     al, 0FEh
        jc      .end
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
tail:
        db      20, " SOURCE.BIN DEST.BIN", 13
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
