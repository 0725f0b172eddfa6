// The more-apps feed decoder over arbitrary bytes: it must never crash, whatever it accepts must
// pass the validator again, and an accepted feed written back must decode to the same feed.
// The link reader sees the same bytes: what it reads it must write back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ShelfKit/ShelfUrl.h"
#include "ShelfKit/ShelfValidator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto url = quill::ShelfUrl::parse(bytes); url && url->string() != bytes) std::abort();

    const auto feed = quill::ShelfValidator::decode(bytes);
    if (!feed) return 0;
    if (!quill::ShelfValidator::validate(*feed)) std::abort();
    for (const quill::ShelfEntry& e : feed->apps) {
        (void)e.isAppStore();
        (void)e.isMakerSite();
        const auto link = e.link("quillmere");
        if (!link) std::abort();                               // every accepted link parses
        if (!e.isMakerSite() && *link != e.url) std::abort();  // and only maker links change
    }
    const std::string again = feed->toJson();
    if (again.size() <= quill::ShelfValidator::maxBytes) {
        const auto round = quill::ShelfValidator::decode(again);
        if (!round || *round != *feed) std::abort();
    }
    return 0;
}
