// Load entry, version and build queries. The library runs LIBMAIN itself when
// it is loaded, with its own string table.
#include "platform/platform.h"
#include "resources/resources.h"
#include "wassert/wassert.h"

char approximateCaption[CAPTION_BYTES];
char regexCaption[CAPTION_BYTES];
char soundexCaption[CAPTION_BYTES];

namespace {

// The module's instance handle and heap size, as the loader gave them.
constexpr uint16_t LIBRARY_INSTANCE = 1;
constexpr uint16_t LIBRARY_HEAP_SIZE = 10240;

__attribute__((constructor)) void loadLibrary() {
    LIBMAIN(LIBRARY_INSTANCE, 0, LIBRARY_HEAP_SIZE, nullptr);
}

}  // namespace

extern "C" {

DZ_EXPORT int16_t LIBMAIN(uint16_t instance, uint16_t /*dataSegment*/, uint16_t heapSize,
                          const char * /*commandLine*/) {
    if (!LoadString(instance, IDS_APPROXIMATE_CAPTION, approximateCaption, CAPTION_BYTES)) return 0;
    if (!LoadString(instance, IDS_REGEX_CAPTION, regexCaption, CAPTION_BYTES)) return 0;
    if (!LoadString(instance, IDS_SOUNDEX_CAPTION, soundexCaption, CAPTION_BYTES)) return 0;
    if (heapSize != 0) UnlockSegment(-1);
    return 1;
}

DZ_EXPORT int16_t TALVOVERSION(void) { return 0x6011; }

DZ_EXPORT int16_t TALVOISDEBUG(void) { return 0; }

}  // extern "C"
