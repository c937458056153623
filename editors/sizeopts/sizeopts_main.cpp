/*
 * Entry point: runs the shared editor main with the resize-options program.
 */
#include "editors/sizeopts/Resize_options.h"

int main(int argc, char** argv) {
  return pxb::editors::EditorMain(argc, argv, sizeopts::Program());
}
