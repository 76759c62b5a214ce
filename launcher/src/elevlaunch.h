/*
 * elevlaunch.h - the elevation launcher: runs one program with its
 * arguments through the shell with the verb "runas".
 */
#ifndef ELEVLAUNCH_H
#define ELEVLAUNCH_H

/* Size of each of the launcher's two text buffers (the program path and the
 * joined parameters), terminator included. */
#define ELEVLAUNCH_BUFFER_SIZE 260

/* The whole program: argv[1] is the program to start, argv[2] onwards its
 * arguments. Returns the exit code: 0 for the usage line or a start the
 * shell accepted, -1 when the start failed or was refused. */
int elevlaunch_run(int argc, char** argv);

#endif /* ELEVLAUNCH_H */
