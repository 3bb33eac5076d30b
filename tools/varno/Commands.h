// The subcommands: each adds itself to the application and runs from its callback, leaving the
// outcome in the run state.
#pragma once

#include <CLI/CLI.hpp>

#include "RunState.h"

namespace varnotool {

void AddLearnCommand(CLI::App& app, RunState& state);
void AddReadCommand(CLI::App& app, RunState& state);
void AddSearchCommand(CLI::App& app, RunState& state);
void AddCheckCommand(CLI::App& app, RunState& state);
void AddInfoCommand(CLI::App& app, RunState& state);
void AddExportCommand(CLI::App& app, RunState& state);
void AddFilterCommand(CLI::App& app, RunState& state);
void AddCorrelateCommand(CLI::App& app, RunState& state);

}  // namespace varnotool
