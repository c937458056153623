/*
 * Entry point: runs the shared editor main with the raw-options program.
 */
#include "editors/rawopts/Raw_options.h"

int main(int argc, char** argv) { return pxb::editors::EditorMain(argc, argv, rawopts::Program()); }
