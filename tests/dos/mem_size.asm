; Ends with the low byte of the count of paragraphs that DOS gave it, its
; program segment prefix included: what MEMEDGE.COM calibrates with. Its
; name is as long as ALTTOPC.COM's, so that DOS gives both the same
; environment.
        cpu     8086
        org     100h

        mov     ax, [2]                     ; the segment past its memory
        mov     bx, cs
        sub     ax, bx
        mov     ah, 4Ch
        int     21h
