#include "version.h"

#include <cstdio>

int main(int, char**)
{
    std::printf("Quavermont %s\n", QM_VERSION_STRING);
    return 0;
}
