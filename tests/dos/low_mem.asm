; Starts \ALTTOPC.COM SOURCE.BIN DEST.BIN with about 3 KiB of memory, less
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
        jc      end_with_status
        jmp     run_alttopc

tail:
        db      20, " SOURCE.BIN DEST.BIN", 13

%include "exec.inc"
