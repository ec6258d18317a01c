// The installed backend hooks.
#include "platform/bios/backend.h"

namespace {
Backend installed{};
}

void set_backend(const Backend& backend) { installed = backend; }

const Backend& backend() { return installed; }
