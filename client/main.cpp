#include "client/shell/ProgramStart.h"

int main(int argc, char** argv)
{
    return RunClient(argc, argv);
}
