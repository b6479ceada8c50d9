/*
 * Starts the program by handing the arguments to RunProgram and returning its result.
 */
#include "app/program.h"

int main(int argc, char **argv)
{
    return tessary::app::RunProgram(argc, argv);
}
