; ALTTOPC.COM and PCTOALT.COM: translate a file byte for byte through the
; program's table, on any PC from the 8086 on, under MS-DOS 2.0 or later.
; One source for both programs: the build assembles it once for each, with
; that program's data (its usage message, the file messages and its table)
; made from the C++ definitions and included below.
;
; DOS enters a .COM program at 100h with CS, DS, ES and SS on the program
; segment prefix; nothing here changes a segment register.

        cpu     8086
        org     100h
%ifdef MAP_FILE
        [map symbols MAP_FILE]
%endif

; The block size, the exit statuses, the name length, and the messages and the
; table in their section of their own.
%include "program_data.inc"

        section .text

full_name_size          equ     160         ; drive, path from the root, name
current_directory_size  equ     64          ; what function 47h may return
memory_top              equ     02h         ; in the prefix: the segment past
                                            ; the program's memory
tail_count              equ     80h         ; the command tail in the prefix
tail_room               equ     127         ; 81h to FFh
stack_room              equ     256         ; the most that the calls and DOS use

; One INT 21h call: AH = the function, and AL where a second value is given.
%macro dos 1-2
%if %0 == 2
        mov     ax, (%1 << 8) | %2
%else
        mov     ah, %1
%endif
        int     21h
%endmacro

; The same for a call whose success is read from the carry, which is cleared
; first: a resident program that hooks a function and ends with IRET hands
; back the flags the caller had, and a carry left set by a comparison would
; then read as the call's failure.
%macro dos_carry 1-2
        clc
        dos     %{1:-1}
%endmacro

; Runs the program and ends it with its exit status.
; Takes:   the command tail.
; Returns: never.
start:
        cld
        ; DOS 1 knows neither function 30h, which it answers with AL = 0, nor
        ; the handle calls, and ends a program only through INT 20h.
        dos     30h                         ; AL = the major version
        cmp     al, 2
        jae     .version_known
        mov     dx, incorrect_dos_version
        dos     09h                         ; print
        int     20h
.version_known:
        ; The buffers and the stack above them need memory that a small
        ; machine, or another program, may not have left.
        mov     ax, [memory_top]
        mov     bx, cs
        sub     ax, bx                      ; the paragraphs the program has
        cmp     ax, 1000h
        jae     .whole_segment
        mov     cl, 4
        shl     ax, cl                      ; in bytes, below 64 KiB
        cmp     ax, memory_end
        jb      .no_room
.whole_segment:
        cmp     sp, memory_end
        jae     .room
.no_room:
        mov     dx, not_enough_memory
        dos     09h                         ; print
        mov     al, exit_file_failure
        jmp     .end
.room:
        call    parse_command_tail
        jnc     .translate
        mov     dx, usage_message
        dos     09h                         ; print
        mov     al, exit_usage
        jmp     .end
.translate:
        call    translate_file
.end:
        dos     4Ch                         ; AL = the exit status

; Takes the first two words of the command tail as the file names.
; Takes:   the command tail's count and characters.
; Returns: CF clear, source_name and destination_name filled;
;          CF set when the tail holds fewer than two words.
; Changes: AX, CX, DX, SI, DI.
parse_command_tail:
        mov     si, tail_count
        lodsb
        cmp     al, tail_room               ; a count from another program
        jbe     .counted                    ; can claim more than the room
        mov     al, tail_room
.counted:
        cbw
        xchg    cx, ax                      ; SI is on the first character
        mov     di, source_name
        call    scan_token
        jc      .done
        mov     di, destination_name
        call    scan_token
.done:
        ret

; Copies the next word of the tail into a name buffer. A blank or a tab ends
; a word; the first 80 characters are kept and the rest of the word dropped.
; Takes:   SI = the cursor, CX = the characters left from it, DI = the buffer.
; Returns: CF clear, the name zero-terminated in the buffer, SI and CX past
;          the word; CF set when no word is left, the buffer an empty name.
; Changes: AX, CX, DX, SI, DI.
scan_token:
        call    next_character
        jc      .none
        jz      scan_token                  ; a separator before the word
        mov     dx, name_length
.keep:
        test    dx, dx
        jz      .drop
        stosb
        dec     dx
.drop:
        call    next_character
        jc      .end
        jnz     .keep
.end:
        clc
        jmp     .terminate
.none:
        stc
.terminate:
        mov     byte [di], 0                ; keeps the flags
        ret

; Takes the next character of the command tail.
; Takes:   SI = the cursor, CX = the characters left from it.
; Returns: CF set at the end of the tail (no character left, or a zero byte,
;          which ends it too); else CF clear, AL = the character, and ZF set
;          when it is a blank or a tab.
; Changes: AL, CX, SI.
next_character:
        jcxz    .end
        lodsb
        dec     cx
        test    al, al
        jz      .zero
        cmp     al, ' '
        je      .found
        cmp     al, 9
        clc
.found:
        ret
.zero:
        xor     cx, cx
.end:
        stc
        ret

; Translates the source into the destination and reports any failure.
; Takes:   source_name, destination_name.
; Returns: AL = the exit status.
; Changes: AX, BX, CX, DX, SI, DI, BP.
translate_file:
        xor     bx, bx                      ; BX, the source: none yet
        mov     bp, bx                      ; BP, the destination: none yet
        mov     dx, source_name
        dos_carry 3Dh, 00h                  ; open for reading
        mov     dx, source_cannot_be_opened
        jc      .failed
        xchg    bx, ax
        call    is_same_file                ; DX = its message
        jc      .failed
        mov     dx, destination_name
        xor     cx, cx                      ; no attribute bits
        dos_carry 3Ch                       ; create, or empty
        mov     dx, destination_cannot_be_opened
        jc      .failed
        xchg    bp, ax
        call    copy_blocks
        mov     al, exit_translated
        jnc     .close
.failed:
        dos     09h                         ; print
        mov     al, exit_file_failure
.close:
        call    close_if_open               ; the source's result tells nothing
        mov     bx, bp
        call    close_if_open
        jnc     .done
        ; A failed close of the destination may mean that what was written
        ; did not all reach the file: a write error, unless one was reported.
        cmp     al, exit_translated
        jne     .done
        mov     dx, write_error
        dos     09h                         ; print
        mov     al, exit_file_failure
.done:
        ret

; Closes a file unless the handle is 0, which stands for none.
; Takes:   BX = the handle.
; Returns: CF set when the close failed.
; Changes: nothing.
close_if_open:
        test    bx, bx                      ; clears CF
        jz      .done
        push    ax
        dos_carry 3Eh                       ; close
        pop     ax
.done:
        ret

; Copies the source into the destination a block at a time, translating each
; block in place. A block shorter than 4096 bytes is the last.
; Takes:   BX = the source handle, BP = the destination handle.
; Returns: CF clear when every block was written whole; CF set and DX = the
;          message when a read or a write failed or a write came up short.
; Changes: AX, CX, DX, SI, DI.
copy_blocks:
        call    read_block
        jc      .done
        jcxz    .block                      ; nothing to write, nothing to fit
        call    has_room
        jc      .write_failed
.block:
        call    translate_block
        xchg    bx, bp
        dos_carry 40h                       ; write, from DX
        xchg    bx, bp
        jc      .write_failed
        cmp     ax, cx
        jne     .write_failed               ; a full disk
        cmp     ax, block_size
        jne     .last
        call    read_block
        jnc     .block
.done:
        ret
.last:
        clc
        ret
.write_failed:
        mov     dx, write_error
        stc
        ret

; Reads the next block of the source.
; Takes:   BX = the source handle.
; Returns: CF clear, CX = the count read into block_buffer and DX =
;          block_buffer; CF set and DX = the message when the read failed.
; Changes: AX, CX, DX.
read_block:
        mov     cx, block_size
        mov     dx, block_buffer
        dos_carry 3Fh                       ; read
        xchg    cx, ax
        jnc     .done
        mov     dx, read_error
.done:
        ret

; Tells whether the destination can take its first block. MS-DOS 2.00, asked
; to write to a new, empty file on a disk with no free cluster, damages the
; disk's allocation table and ends the program; so a file on such a disk is
; not written at all. A device, or a drive that cannot be asked, is left to
; the write.
; Takes:   BP = the destination handle.
; Returns: CF set when the destination is a file on a disk with no free
;          cluster.
; Changes: AX.
has_room:
        push    bx
        push    cx
        push    dx
        mov     bx, bp
        dos_carry 44h, 00h                  ; device information, in DX
        jc      .room
        test    dl, 80h
        jnz     .room
        and     dl, 3Fh                     ; the file's drive, 0 for A
        inc     dx                          ; 1 for A
        dos     36h                         ; BX = the free clusters
        cmp     ax, 0FFFFh                  ; no such drive
        je      .room
        cmp     bx, 1                       ; CF set when none is free
        jmp     .done
.room:
        clc
.done:
        pop     dx
        pop     cx
        pop     bx
        ret

; Replaces each byte of the block by its entry in the table, in place.
; Takes:   CX = the count of bytes in block_buffer.
; Returns: nothing.
; Changes: AL, SI, DI.
translate_block:
        push    bx
        push    cx
        mov     si, block_buffer
        mov     di, si
        mov     bx, translation_table
        jcxz    .done
.byte:
        lodsb
        xlatb
        stosb
        loop    .byte
.done:
        pop     cx
        pop     bx
        ret

; Tells whether the destination name reaches the file open as the source, so
; that creating it would empty the source before it is read. A device, such
; as NUL or CON, is never the same file. Names whose full form cannot be
; made cannot be told apart, and are refused.
; Takes:   BX = the source handle, source_name, destination_name.
; Returns: CF clear when they are different files; CF set and DX = the
;          message when they are the same file or cannot be told apart.
; Changes: AX, CX, DX, SI, DI.
is_same_file:
        push    bx
        dos_carry 44h, 00h                  ; device information, in DX
        jc      .names
        test    dl, 80h
        jnz     .different
.names:
        mov     si, source_name
        mov     di, full_names
        call    build_full_name
        jc      .unknown
        mov     si, destination_name
        mov     di, full_names + full_name_size
        call    build_full_name
        jc      .unknown
        mov     si, full_names
        mov     di, full_names + full_name_size
.compare:
        lodsb
        scasb                               ; AL with [DI], and DI on
        jne     .different
        test    al, al
        jnz     .compare
        mov     dx, same_file
        stc
        jmp     .done
.unknown:
        mov     dx, destination_cannot_be_opened
        jmp     .done                       ; CF still set
.different:
        clc
.done:
        pop     bx
        ret

; Builds the full name of a file: its drive, a colon and its path from the
; root, upper case, with '/' as '\', '.' and '..' resolved and each part cut
; to eight characters and an extension of three. DOS 3 and later make it
; themselves (function 60h); DOS 2 has no such service, so it is built here
; in the same way.
; Takes:   SI = a zero-terminated name, DI = a buffer of full_name_size bytes.
; Returns: CF clear and the full name in the buffer; CF set when DOS cannot
;          make it, as for a drive that does not exist.
; Changes: AX, BX, CX, DX, SI, DI.
build_full_name:
        dos     30h                         ; AL = the major version
        cmp     al, 3
        jb      .by_hand
        dos_carry 60h                       ; DS:SI to ES:DI
        ret
.by_hand:
        mov     ax, [si]
        cmp     ah, ':'
        jne     .current_drive
        inc     si
        inc     si
        call    upper_case
        sub     al, 'A'
        jmp     .drive
.current_drive:
        dos     19h                         ; AL = the drive, 0 for A
.drive:
        mov     dl, al
        add     al, 'A'
        mov     ah, ':'
        stosw
        mov     bx, di                      ; where the path begins
        mov     al, [si]
        call    is_path_separator
        je      .from_root
        push    si
        mov     si, current_directory
        inc     dl                          ; 1 for A
        dos_carry 47h                       ; the current directory of DL
        jc      .no_drive
        call    append_path
        pop     si
.from_root:
        call    append_path
        mov     byte [di], 0
        clc
        ret
.no_drive:
        pop     si
        ret

; Appends the parts of a path to a full name being built.
; Takes:   SI = a zero-terminated path, DI = the end of the full name, BX =
;          where its path begins, which '..' does not go back past.
; Returns: DI = the new end of the full name.
; Changes: AX, CX, SI, DI.
append_path:
.part:
        lodsb
        call    is_path_separator
        je      .part
        test    al, al
        jz      .done
        dec     si                          ; SI on the part's first character
        cmp     al, '.'
        jne     .name
        mov     al, [si + 1]
        call    is_part_end
        je      .skip_part                  ; '.', this folder
        cmp     al, '.'
        jne     .name
        mov     al, [si + 2]
        call    is_part_end
        jne     .name
.parent:                                    ; '..': drop the last part
        cmp     di, bx
        je      .skip_part
        dec     di
        cmp     byte [di], '\'
        jne     .parent
.skip_part:
        lodsb
        call    is_part_end
        jne     .skip_part
        dec     si
        jmp     .part
.name:
        mov     al, '\'
        stosb
        mov     cx, 8
        call    copy_name_part
        cmp     byte [si], '.'
        jne     .part
        inc     si
        mov     al, [si]
        call    is_part_end
        je      .part                       ; 'NAME.' is 'NAME'
        mov     al, '.'
        stosb
        mov     cx, 3
        call    copy_name_part
        jmp     .skip_part
.done:
        ret

; Copies one part of a name, upper case, up to a dot or the end of the part,
; keeping at most CX characters and passing over the rest.
; Takes:   SI = the first character, DI = where it goes, CX = how many to keep.
; Returns: SI on the dot or the end of the part, DI past what was kept.
; Changes: AX, CX, SI, DI.
copy_name_part:
        lodsb
        cmp     al, '.'
        je      .done
        call    is_part_end
        je      .done
        jcxz    copy_name_part
        call    upper_case
        stosb
        dec     cx
        jmp     copy_name_part
.done:
        dec     si
        ret

; Tells whether a character ends a part of a path: a separator or the zero
; byte.
; Takes:   AL = the character.
; Returns: ZF set when it does.
; Changes: nothing.
is_part_end:
        test    al, al
        jnz     is_path_separator
        ret

; Tells whether a character separates the parts of a path: '\' or '/'.
; Takes:   AL = the character.
; Returns: ZF set when it does.
; Changes: nothing.
is_path_separator:
        cmp     al, '\'
        je      .done
        cmp     al, '/'
.done:
        ret

; Takes:   AL = a character.
; Returns: AL in upper case.
; Changes: AL.
upper_case:
        cmp     al, 'a'
        jb      .done
        cmp     al, 'z'
        ja      .done
        sub     al, 'a' - 'A'
.done:
        ret

code_end:

        section .bss align=2
source_name             resb    name_length + 1
destination_name        resb    name_length + 1
current_directory       resb    current_directory_size
full_names              resb    2 * full_name_size
block_buffer            resb    block_size
                        resb    stack_room
memory_end:
