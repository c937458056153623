/*
 * Entry point: runs the shared editor main with the webopts program.
 */
#include "editors/webopts/webopts.h"

int main(int argc, char** argv) { return pxb::editors::EditorMain(argc, argv, webopts::Program()); }
