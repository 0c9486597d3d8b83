// The libFuzzer entry of one target; PAPERWREN_FUZZ_ENTRY names the target's function.
#include "fuzz/targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return paperwren::fuzz::PAPERWREN_FUZZ_ENTRY(data, size);
}
