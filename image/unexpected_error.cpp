#include "image/unexpected_error.h"

#include <cstdio>

namespace zeth {

void raiseUnexpectedError() {
    std::fputs("Unexpected error!\n", stdout);
    std::fflush(stdout);
    throw UnexpectedError{};
}

}  // namespace zeth
