// `varno studio DIR`: serves the marking page for a folder until interrupted.
#pragma once

#include <CLI/CLI.hpp>

namespace varnotool {

// Adds the subcommand; its callback throws ToolError when the folder or the address cannot be used.
void AddStudioCommand(CLI::App& app);

}  // namespace varnotool
