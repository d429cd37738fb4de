; A boot sector for an emulated PC that has nothing else: it reads the program
; that follows it on the disk to 10000h, enters 64-bit long mode with the
; first GiB mapped as it is and every vector register state the CPU has
; turned on (SSE, AVX, AVX-512), and calls the program. The disk's sector
; count of the program is patched in at `program_sectors` by the build.
cpu all
bits 16
org 0x7c00

program_at equ 0x10000
page_tables equ 0x1000          ; PML4, PDPT and PD, a page each
stack_top equ 0x400000

start:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 0x7c00
        cld
        mov [boot_drive], dl
        call read_program
        cli                     ; the BIOS's disk read may return with them on
        in al, 0x92             ; the A20 line on, the fast way
        or al, 2
        out 0x92, al
        call map_first_gib
        ; PAE, FXSAVE and SSE exceptions, XSAVE: what the vector units need
        mov eax, (1 << 5) | (1 << 9) | (1 << 10) | (1 << 18)
        mov cr4, eax
        mov eax, page_tables
        mov cr3, eax
        mov ecx, 0xc0000080     ; EFER: long mode
        rdmsr
        or eax, 1 << 8
        wrmsr
        lgdt [gdt_pointer]
        mov eax, cr0
        and eax, ~(1 << 2)      ; no x87 emulation
        or eax, (1 << 31) | (1 << 1) | 1
        mov cr0, eax
        jmp 0x08:long_mode

; Reads `program_sectors` sectors from sector 1 on to program_at, 64 at a time.
; Takes: boot_drive. Changes: AX, CX, DX, SI, the packet.
read_program:
        mov cx, [program_sectors]
.next:  test cx, cx
        jz .done
        mov ax, 64
        cmp cx, ax
        jae .count
        mov ax, cx
.count: mov [packet.count], ax
        mov si, packet
        mov dl, [boot_drive]
        mov ah, 0x42
        push cx
        int 0x13
        pop cx
        jc .failed
        mov ax, [packet.count]
        sub cx, ax
        add [packet.sector], ax
        shl ax, 5               ; 512 bytes a sector, in paragraphs
        add [packet.segment], ax
        jmp .next
.failed:
        hlt
        jmp .failed
.done:  ret

; Identity map of the first GiB in 2 MiB pages. Changes: AX, CX, DI, EAX, ES.
map_first_gib:
        xor ax, ax
        mov es, ax
        mov di, page_tables
        mov cx, 3 * 4096 / 2
        rep stosw
        mov dword [page_tables], page_tables + 0x1000 + 3
        mov dword [page_tables + 0x1000], page_tables + 0x2000 + 3
        mov di, page_tables + 0x2000
        mov eax, 0x83           ; present, writable, 2 MiB
        mov cx, 512
.entry: mov [di], eax
        add eax, 0x200000
        add di, 8
        loop .entry
        ret

bits 64
long_mode:
        mov ax, 0x10
        mov ds, ax
        mov es, ax
        mov ss, ax
        ; Every state that both XCR0's mask (x87, SSE, AVX, the AVX-512
        ; masks and registers) and the CPU have.
        mov eax, 0x0d
        xor ecx, ecx
        cpuid
        and eax, 0xe7
        xor edx, edx
        xor ecx, ecx
        xsetbv
        mov rsp, stack_top
        mov rax, program_at
        call rax
.stop:  hlt
        jmp .stop

align 8
gdt:    dq 0
        dq 0x00209a0000000000   ; 64-bit code
        dq 0x0000920000000000   ; data
gdt_pointer:
        dw gdt_pointer - gdt - 1
        dd gdt

packet:
        db 16, 0
.count: dw 0
        dw 0                    ; offset
.segment:
        dw program_at >> 4
.sector:
        dq 1
boot_drive:
        db 0

times 508 - ($ - $$) db 0
program_sectors:
        dw 0
        dw 0xaa55
