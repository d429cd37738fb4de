; Starts \ALTTOPC.COM SOURCE.BIN DEST.BIN with exactly as many paragraphs of
; memory, its program segment prefix included, as this program's command
; tail gives in decimal. What DOS takes for the environment and its memory
; blocks is learnt first, from a start of MEMSIZE.COM with 1000 paragraphs
; left (it tells the low byte of what it got), and then left over as well.
; Ends with ALTTOPC's exit status, or FEh when the memory cannot be arranged.
        cpu     8086
        org     100h

calibration     equ     1000

        mov     sp, stack_top
        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah                     ; keep only this program's memory
        int     21h
        call    read_number
        mov     [wanted], ax
        mov     ax, calibration
        call    leave_paragraphs
        jc      cannot
        mov     dx, probe
        call    start_program
        cmp     al, 0FFh
        je      cannot
        xor     ah, ah
        mov     bx, calibration
        sub     bx, ax
        and     bx, 0FFh                    ; what DOS took, below 256
        push    bx
        call    free_held
        pop     ax
        add     ax, [wanted]
        call    leave_paragraphs
        jc      cannot
        jmp     run_alttopc
cannot:
        mov     al, 0FEh
        jmp     end_with_status

; Takes:   the decimal number in this program's command tail.
; Returns: AX = the number.
; Changes: AX, BX, CX, SI.
read_number:
        mov     si, 81h
        xor     bx, bx
.next:
        lodsb
        cmp     al, ' '
        je      .next
        sub     al, '0'
        cmp     al, 9
        ja      .done
        cbw
        xchg    ax, bx
        mov     cx, 10
        mul     cx
        add     bx, ax
        jmp     .next
.done:
        xchg    ax, bx
        ret

; Allocates all the free memory but AX paragraphs, as a resident program
; would, into [held].
; Takes:   AX = the paragraphs to leave.
; Returns: CF set when there are not that many.
; Changes: AX, BX.
leave_paragraphs:
        push    ax
        mov     bx, 0FFFFh
        mov     ah, 48h                     ; fails, and tells the largest block
        int     21h
        pop     ax
        sub     bx, ax
        jb      .done
        mov     ah, 48h
        int     21h
        mov     [held], ax
.done:
        ret

; Takes:   [held].
; Returns: the block freed.
; Changes: AX, ES.
free_held:
        mov     es, [held]
        mov     ah, 49h
        int     21h
        push    cs
        pop     es
        ret

probe:
        db      "\MEMSIZE.COM", 0
wanted:
        dw      0
held:
        dw      0

tail:
        db      20, " SOURCE.BIN DEST.BIN", 13

%include "exec.inc"
