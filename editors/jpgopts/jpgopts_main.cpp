/*
 * Hands the command line and jpgopts' program description to EditorMain.
 */
#include "editors/jpgopts/jpgopts.h"

int main(int argc, char** argv) { return pxb::editors::EditorMain(argc, argv, jpgopts::Program()); }
