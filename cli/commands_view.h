// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commands.h"

namespace zeth::cli {

// The browsing commands: the element outline, a node's children, a node's parameter rows.
Command addOutlineCommand(CLI::App& app);
Command addLsCommand(CLI::App& app);
Command addInfoCommand(CLI::App& app);

}  // namespace zeth::cli
