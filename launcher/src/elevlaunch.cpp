/*
 * elevlaunch.cpp - the elevation launcher.
 *
 * The program path and the parameters go through two fixed buffers. A path
 * or a parameter list that does not fit is refused, never cut: what runs
 * elevated is exactly what the caller named, or nothing.
 */
#include <stdio.h>
#include <string.h>

#include <windows.h>
#include <shellapi.h>

#include "elevlaunch.h"

/* Writes the failure line: the program, the parameters each followed by one
 * blank (as they are joined for the shell), and the value. */
static void report_failure(const char* program, int argc, char** argv, int value) {
    printf("execute %s ", program);
    for (int i = 2; i < argc; ++i) {
        printf("%s ", argv[i]);
    }
    printf(" failed, ret(%d)\n", value);
}

int elevlaunch_run(int argc, char** argv) {
    char program[ELEVLAUNCH_BUFFER_SIZE];
    char parameters[ELEVLAUNCH_BUFFER_SIZE];
    memset(program, 0, sizeof(program));
    memset(parameters, 0, sizeof(parameters));

    if (argc < 2) {
        printf("%s <program> [arguments]\n", argc > 0 ? argv[0] : "elevlaunch");
        return 0;
    }

    const size_t program_length = strlen(argv[1]);
    if (program_length >= sizeof(program)) {
        report_failure(argv[1], argc, argv, ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    memcpy(program, argv[1], program_length + 1);

    size_t used = 0;
    for (int i = 2; i < argc; ++i) {
        const size_t length = strlen(argv[i]);
        /* The argument, its blank and the terminator must fit. */
        if (length + 1 >= sizeof(parameters) - used) {
            report_failure(program, argc, argv, ERROR_FILENAME_EXCED_RANGE);
            return -1;
        }
        memcpy(parameters + used, argv[i], length);
        parameters[used + length] = ' ';
        used += length + 1;
    }
    parameters[used] = '\0';

    HINSTANCE result = ShellExecuteA(NULL, "runas", program, parameters, NULL, SW_SHOWNORMAL);
    const INT_PTR value = (INT_PTR)result;
    if (value <= 32) {
        report_failure(program, argc, argv, (int)value);
        return -1;
    }
    return 0;
}
