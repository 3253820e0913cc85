// quipwall-sysop: the sysop's tool for the QuipWall message wall.
#include "sysop/sysop.h"

int main(int argc, char** argv) { return sysop::run(argc, argv); }
