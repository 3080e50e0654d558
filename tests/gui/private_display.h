// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <sys/types.h>

namespace zeth {

// An X server of our own (Xvfb) for tests and tools that open windows: started in the
// constructor, stopped in the destructor, and stopped too when this process dies, so
// parallel test programs never share or leak a display.
class PrivateXDisplay {
public:
    PrivateXDisplay();  // throws std::runtime_error when Xvfb cannot be started
    ~PrivateXDisplay();
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // The display's name for DISPLAY, e.g. ":99".
    const std::string& name() const { return displayName; }

private:
    pid_t serverPid = -1;
    std::string displayName;
};

}  // namespace zeth
