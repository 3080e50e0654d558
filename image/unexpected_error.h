#pragma once

namespace zeth {

// The one failure signal of the reading layers: data that does not fit the expected
// format, or an operation a class cannot serve. It carries the integer 1.
struct UnexpectedError {
    int code = 1;
};

// Writes "Unexpected error!" on standard output, then throws UnexpectedError.
[[noreturn]] void raiseUnexpectedError();

}  // namespace zeth
