#pragma once
// A new thread starts with the register state of the thread that started it.
// Code built for 256-bit registers (Qt's fills of a QImage among it) can
// leave the upper halves of those registers in use, and 128-bit code then
// runs several times slower on some processors, in that thread and in every
// thread it starts, until something clears them. The toolkit's threads clear
// them when they start and after each task of a pool.
namespace hv {

// Marks the upper halves of the 256-bit registers unused, where the processor
// and the system have them; nothing elsewhere.
void clear_upper_register_state();

// The same, for callers that know the processor has AVX (the *_avx2.cpp
// files' home).
void clear_upper_register_state_avx();

} // namespace hv
