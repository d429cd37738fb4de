/* Serves a named pipe as a program's source, the way other Windows programs
 * feed one: pipe_source MODE PROGRAM DESTINATION starts PROGRAM with the
 * pipe's name and DESTINATION, then writes the bytes of its own standard input
 * to the pipe in pieces with a write of nothing after each, and ends with the
 * program's exit status. MODE is "byte" or "message" (each piece a message of
 * 6000 bytes, longer than any read the program asks for). */
#include <windows.h>
#include <stdio.h>
#include <string.h>

enum { piece = 6000 };

static int fail(const char* what)
{
    fprintf(stderr, "pipe_source: %s failed, error %lu\n", what, GetLastError());
    return 125;
}

int main(int argc, char** argv)
{
    static unsigned char data[1 << 20];
    char pipe_name[64];
    char command[1024];
    HANDLE pipe;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD length = 0, got, put, status;
    DWORD type;

    if (argc != 4 || (strcmp(argv[1], "byte") != 0 && strcmp(argv[1], "message") != 0)) {
        fprintf(stderr, "usage: pipe_source byte|message PROGRAM DESTINATION < SOURCE\n");
        return 125;
    }
    while (length < sizeof data &&
           ReadFile(GetStdHandle(STD_INPUT_HANDLE), data + length, sizeof data - length, &got,
                    NULL) && got != 0)
        length += got;

    type = strcmp(argv[1], "message") == 0 ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE
                                           : PIPE_TYPE_BYTE | PIPE_READMODE_BYTE;
    snprintf(pipe_name, sizeof pipe_name, "\\\\.\\pipe\\alttopc-test-%lu", GetCurrentProcessId());
    pipe = CreateNamedPipeA(pipe_name, PIPE_ACCESS_OUTBOUND, type | PIPE_WAIT, 1, piece, piece, 0,
                            NULL);
    if (pipe == INVALID_HANDLE_VALUE)
        return fail("CreateNamedPipe");

    snprintf(command, sizeof command, "\"%s\" %s \"%s\"", argv[2], pipe_name, argv[3]);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return fail("CreateProcess");
    if (!ConnectNamedPipe(pipe, NULL) && GetLastError() != ERROR_PIPE_CONNECTED)
        return fail("ConnectNamedPipe");

    for (DWORD start = 0; start < length; start += piece) {
        const DWORD count = length - start < piece ? length - start : piece;
        if (!WriteFile(pipe, data + start, count, &put, NULL) || put != count)
            return fail("WriteFile");
        if (!WriteFile(pipe, data, 0, &put, NULL))
            return fail("WriteFile of nothing");
        Sleep(50);
    }
    FlushFileBuffers(pipe);
    CloseHandle(pipe);

    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
