// The image decoder program. The toolkit's loader starts it with the control
// socket as descriptor 3 and its own process id as the one argument
// (hv/io/decoder/program_side.h).
#include "hv/io/decoder/session_side.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Nothing the program left open by mistake stays open here.
    close_range(4, ~0U, 0);
    if (argc != 2)
        return 2;
    return hv::decoder::serve(3, pid_t(std::atol(argv[1])), hv::decoder::decoding_work);
}
