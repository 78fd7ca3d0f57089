// The strict integer conversion and the profile-file integer rule against arbitrary text: no
// crash, no undefined behaviour, and the two rules agree wherever their grammars overlap.
#include "platform/convert.h"
#include "platform/errors.h"

#include <cstdlib>

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto strict = tryStrToInt(text);
    const auto profile = tryProfileInt(text);
    // Whatever the strict rule accepts, the profile rule accepts with the same value.
    if (strict && profile != strict)
        abort();
    // A value written back as decimal reads back unchanged.
    if (strict && tryStrToInt(IntToStr(*strict)) != strict)
        abort();
    try {
        if (StrToInt(text) != strict.value_or(0) || !strict)
            abort();
    } catch (const ConvertError& e) {
        if (strict)
            abort();
    }
    return 0;
}
