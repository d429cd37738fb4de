; Starts \ALTTOPC.COM with this program's own command tail while a hook of
; function 47h of its own is in place, as MS-DOS 2.00's DOSBIOS hooks it:
; the hook ends with IRET, so the caller gets back the flags it had going in,
; its carry among them, not DOS's. Ends with the program's exit status, the
; hook taken out again.
        cpu     8086
        org     100h

tail    equ     80h                         ; this program's own tail

        mov     sp, stack_top
        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah                     ; keep only this program's memory
        int     21h
        mov     ax, 3521h                   ; ES:BX = INT 21h
        int     21h
        mov     [old_21], bx
        mov     [old_21 + 2], es
        push    cs
        pop     es
        mov     dx, hook
        mov     ax, 2521h
        int     21h
        jmp     run_alttopc

hook:
        cmp     ah, 47h
        je      .own
        jmp     far [cs:old_21]
.own:
        pushf
        call    far [cs:old_21]
        iret

; Takes:   nothing.
; Returns: INT 21h as it was.
; Changes: DX, DS (to CS).
unhook:
        push    ax
        push    ds
        lds     dx, [cs:old_21]
        mov     ax, 2521h
        int     21h
        pop     ds
        pop     ax
        ret

old_21:
        dd      0

%define AT_END unhook
%include "exec.inc"
