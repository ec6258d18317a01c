/*
 * Converts each UTF-8 text to CP437 once and hands out pointers into a mutex-guarded map; the
 * map's nodes keep each converted string in place while later texts are added.
 */
#include "app/common/text.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/bios/cp437.h"

namespace {

struct TextCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> texts;  // node-based: values never move
};

TextCache& cache() {
    // Never destroyed: exit-time paths still print texts.
    static TextCache& texts = *new TextCache;
    return texts;
}

}  // namespace

const char* cp437(const char* utf8) {
    TextCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto found = c.texts.find(utf8);
    if (found == c.texts.end()) found = c.texts.emplace(utf8, cp437_from_utf8(utf8)).first;
    return found->second.c_str();
}
