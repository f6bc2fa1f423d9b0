// The image decoder process, which the toolkit's loader starts with the
// control socket as descriptor 3 (hv/io/decoder/program_side.h).
#include "hv/io/decoder/session_side.h"

#include <unistd.h>

int main()
{
    // Nothing the program left open by mistake stays open here.
    close_range(4, ~0U, 0);
    return hv::decoder::serve(3);
}
