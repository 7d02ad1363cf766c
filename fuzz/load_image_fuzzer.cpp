// libFuzzer target: bytes in, through the same loading path as every user file.
#include <wx/init.h>

#include <cstddef>
#include <cstdint>

#include "imagefile/assert_logging.h"
#include "imagefile/image_formats.h"
#include "imagefile/image_loading.h"

namespace {

// A toolkit assert here means a check let something through: make it a crash
// the fuzzer keeps.
void AssertIsCrash(const wxString&, int, const wxString&, const wxString&, const wxString&)
{
    __builtin_trap();
}

bool Initialise()
{
    static wxInitializer init;
    RegisterImageHandlers();
    wxSetAssertHandler(AssertIsCrash);
    return init.IsOk();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = Initialise();
    if (!ready)
        return 0;
    wxImage image;
    wxString reason;
    LoadImageFromMemory(data, size, image, reason);
    return 0;
}
