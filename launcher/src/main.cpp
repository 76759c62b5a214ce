/*
 * main.cpp - entry of elevlaunch.exe.
 */
#include "elevlaunch.h"

int main(int argc, char** argv) {
    return elevlaunch_run(argc, argv);
}
