// The marker reader of the JPEG decode budget on any bytes: it reads nothing outside them, ends,
// tells the same from memory as from an open file, counts scans no further than one past the
// limit, and refuses nothing but progressive pictures.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "files/descriptor.h"
#include "files/jpeg_budget.h"

namespace {
bool same(const app_lib::JpegLayout& a, const app_lib::JpegLayout& b) {
  return a.progressive == b.progressive && a.width == b.width && a.height == b.height &&
         a.coefficients == b.coefficients && a.scans == b.scans;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const app_lib::JpegLayout in_memory = app_lib::jpeg_layout({data, size});
  const app_lib::UniqueFd fd(memfd_create("jpeg", MFD_CLOEXEC));
  if (!fd || app_lib::write_all(fd.get(), data, size) != 0) return 0;
  if (!same(in_memory, app_lib::jpeg_layout(fd.get()))) __builtin_trap();
  if (in_memory.scans > app_lib::kMaxProgressiveScans + 1) __builtin_trap();
  if (app_lib::jpeg_decode_refusal(in_memory) && !in_memory.progressive) __builtin_trap();
  return 0;
}
