; Ends with status 0 on an 8086 or 8088 and 1 on any later CPU: on the 8086
; the top four bits of FLAGS always read as ones, on later CPUs they do not
; stay set once cleared.
        cpu     8086
        org     100h

        pushf
        pop     ax
        and     ax, 0FFFh
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0F000h
        cmp     ax, 0F000h
        mov     ax, 4C00h
        je      .end
        inc     ax
.end:
        int     21h
