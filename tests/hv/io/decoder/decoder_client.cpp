// A program that starts the toolkit's decoder server as every program linking
// the toolkit does, prints the server's process id and waits to be killed:
// the wall's tests see what becomes of the server then.
#include "hv/io/decoder/program_side.h"

#include <cstdio>
#include <unistd.h>

int main()
{
    hv::decoder::start_server();
    std::printf("%d\n", int(hv::decoder::program_server().process()));
    std::fflush(stdout);
    for (;;)
        pause();
}
