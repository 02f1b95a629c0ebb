// grovan: hierarchical cluster analysis of a built-in data set, with the
// report on the line printer.
#include "driver/main_program.h"

int main(int argc, char** argv) { return grovan::runMain(argc, argv); }
