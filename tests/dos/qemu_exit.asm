; Ends the emulated machine, QEMU with its isa-debug-exit device at port F4h,
; once DOS has written every buffer it holds to its disks: the last command
; of a batch that the tests read back from the disk image.
        cpu     8086
        org     100h

        mov     ah, 0Dh                     ; write every buffer back
        int     21h
        mov     dx, 0F4h
        xor     al, al
        out     dx, al
        int     20h                         ; without that device
